#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ftdi/IFtdiPlatform.h"
#include "sim/ftdi/SimFtdiDevice.h"

namespace VexaSim {

class SimUsbBus;

// The FTDI layer over simulated devices (SimSerialWheel and plain SimFtdiDevice), for tests
// and the example host's simulated mode; install it with IFtdiPlatform::SetApp. It keeps the
// layer's contract: a listing snapshot, devices named by index, opens exclusive within the
// process, a fresh open at 9600 baud 8N1 with time-outs 5000/100 ms, and reads that give what
// is buffered up to n (unread bytes stay). A read short of n answers at once unless real waits
// are switched on, when it waits up to the handle's read time-out.
//
// Each plug gets a new bus address. With a bus to mirror on, every plug also plugs a
// SimGenericDevice 0x0403:0x6001 there, so that a real USB change detector counts it.
//
// Thread-safe; one lock, never held while it waits. Records broken rules as violations, which
// fixtures require empty; owns its devices.
class SimFtdiPlatform : public VexaCore::Platform::IFtdiPlatform
{
public:
    SimFtdiPlatform() = default;
    ~SimFtdiPlatform();
    SimFtdiPlatform(const SimFtdiPlatform&) = delete;
    SimFtdiPlatform& operator=(const SimFtdiPlatform&) = delete;

    // --- The test's side ---
    int Plug(std::shared_ptr<SimFtdiDevice> device);
    void Unplug(int id);
    void Replug(int id);
    int BusAddress(int id) const;
    void MirrorOn(SimUsbBus* bus);
    void SetRealWaits(bool on);
    // Held by another process: opens succeed, the first I/O or line setting fails.
    void SetClaimedElsewhere(int id, bool claimed);
    // Its strings cannot be read.
    void SetUnreadableStrings(int id, bool unreadable);
    void FailOpens(int id, int k);
    void FailWrites(int id, int k);

    int NmrOpenHandles() const;
    int OpenCount(int id) const;
    // The line of the device's open handle (or of its last one).
    SimSerialLine LineOf(int id) const;
    int IoCalls() const;
    std::vector<std::string> Violations() const;
    void ClearViolations();

    // --- IFtdiPlatform ---
    VexaCore::Platform::FtStatus ListDevices(int* count) override;
    VexaCore::Platform::FtStatus GetDeviceInfoByIndex(int index, char* serial,
                                                      char* description) override;
    VexaCore::Platform::FtStatus Open(int index, VexaCore::Platform::FtHandle* handle) override;
    VexaCore::Platform::FtStatus GetDeviceInfo(VexaCore::Platform::FtHandle handle, uint32_t* id,
                                               char* serial, char* description) override;
    VexaCore::Platform::FtStatus SetBaudRate(VexaCore::Platform::FtHandle handle,
                                             int baud) override;
    VexaCore::Platform::FtStatus SetDataCharacteristics(VexaCore::Platform::FtHandle handle,
                                                        int wordLength, int stopBits,
                                                        int parity) override;
    VexaCore::Platform::FtStatus SetTimeouts(VexaCore::Platform::FtHandle handle, int readMs,
                                             int writeMs) override;
    VexaCore::Platform::FtStatus Write(VexaCore::Platform::FtHandle handle,
                                       const unsigned char* data, int n, int* done) override;
    VexaCore::Platform::FtStatus Read(VexaCore::Platform::FtHandle handle, unsigned char* data,
                                      int n, int* done) override;
    VexaCore::Platform::FtStatus Close(VexaCore::Platform::FtHandle handle) override;

private:
    struct Slot
    {
        int id = 0;
        std::shared_ptr<SimFtdiDevice> device;
        bool attached = false;
        int plug = 0;
        int address = 0;
        bool held = false;
        bool claimedElsewhere = false;
        bool unreadable = false;
        int failOpens = 0;
        int failWrites = 0;
        int opens = 0;
        int busDevice = -1;
        SimSerialLine line;
        std::vector<unsigned char> buffered;
        std::vector<unsigned char> late;
    };
    struct Listed
    {
        Slot* slot = nullptr;
        int plug = 0;
    };
    struct Handle
    {
        Slot* slot = nullptr;
        int plug = 0;
    };
    using Lock = std::unique_lock<std::mutex>;

    Slot* FindSlot(int id) const;
    // The handle's device when it is still plugged in and usable for I/O.
    VexaCore::Platform::FtStatus Usable(VexaCore::Platform::FtHandle handle, Slot** slot);
    const Listed* ListedAt(int index) const;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Listed> snapshot_;
    std::map<VexaCore::Platform::FtHandle, Handle> handles_;
    VexaCore::Platform::FtHandle lastHandle_ = VexaCore::Platform::kNoFtHandle;
    int nextAddress_ = 1;
    SimUsbBus* bus_ = nullptr;
    bool realWaits_ = false;
    int ioCalls_ = 0;
    std::vector<std::string> violations_;
};

} // namespace VexaSim
