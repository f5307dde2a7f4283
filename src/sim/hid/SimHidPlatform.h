#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/IHidPlatform.h"
#include "sim/hid/SimHidDevice.h"

namespace VexaSim {

class SimUsbBus;

// The HID layer over simulated devices (SimHidWheel and plain SimHidDevice), for tests and
// the example host's simulated mode; install it with IHidPlatform::SetApp. It behaves as
// hidraw does: each device has a path "/dev/hidrawN" (a re-plug may get the same N back, while
// handles of the old plug stay dead), each open handle has its own queue of up to 64 input
// reports (more are dropped), and reads take the oldest. A read with nothing queued answers
// "timed out" at once unless real waits are switched on.
//
// With a bus to mirror on, every plug also plugs a SimGenericDevice with the device's vendor
// and product on that bus, so that a real USB change detector counts it.
//
// Thread-safe; one lock, never held while it waits. Records broken rules as violations, which
// fixtures require empty; owns its devices.
class SimHidPlatform : public VexaCore::Platform::IHidPlatform
{
public:
    static constexpr int kQueueLimit = 64;

    SimHidPlatform() = default;
    ~SimHidPlatform();
    SimHidPlatform(const SimHidPlatform&) = delete;
    SimHidPlatform& operator=(const SimHidPlatform&) = delete;

    // --- The test's side ---
    // Plugs a device in; answers its id (from 1).
    int Plug(std::shared_ptr<SimHidDevice> device);
    void Unplug(int id);
    // Plugs an unplugged device in again (the same object, so the same serials).
    void Replug(int id);
    std::string PathOf(int id) const;
    // Mirrors every later plug on bus (borrowed; it must outlive this platform's plugs).
    void MirrorOn(SimUsbBus* bus);
    // Reads with nothing queued wait up to their time limit for a report.
    void SetRealWaits(bool on);
    // After skip more opens of the device succeed, the next k fail; the next k writes to it
    // fail.
    void FailOpens(int id, int k, int skip = 0);
    void FailWrites(int id, int k);
    // Enumerate fails.
    void SetEnumerateFails(bool fails);

    int NmrOpenHandles() const;
    // Opens ever made on the device.
    int OpenCount(int id) const;
    // Calls of the layer's functions so far.
    int EnumerateCalls() const;
    int IoCalls() const;
    std::vector<std::string> Violations() const;
    void ClearViolations();

    // --- IHidPlatform ---
    bool Enumerate(std::vector<VexaCore::Platform::HidDeviceEntry>* entries) override;
    bool Open(const char* path, VexaCore::Platform::HidHandle* handle) override;
    void Close(VexaCore::Platform::HidHandle handle) override;
    int Write(VexaCore::Platform::HidHandle handle, const unsigned char* report, int n) override;
    int Read(VexaCore::Platform::HidHandle handle, unsigned char* report, int n,
             int timeoutMs) override;
    bool ProductString(VexaCore::Platform::HidHandle handle, wchar_t* text, int units) override;
    bool SerialNumberString(VexaCore::Platform::HidHandle handle, wchar_t* text,
                            int units) override;

private:
    struct Slot
    {
        int id = 0;
        std::shared_ptr<SimHidDevice> device;
        bool attached = false;
        int plug = 0;   // which plug of the device; handles of older plugs are dead
        int number = -1;   // N of /dev/hidrawN while attached
        int failOpens = 0;
        int skipOpens = 0;
        int failWrites = 0;
        int opens = 0;
        int busDevice = -1;
    };
    struct Handle
    {
        Slot* slot = nullptr;
        int plug = 0;
        std::deque<std::vector<unsigned char>> queue;
        std::vector<std::vector<unsigned char>> late;
    };
    using Lock = std::unique_lock<std::mutex>;

    Slot* FindSlot(int id) const;
    Handle* FindLive(VexaCore::Platform::HidHandle handle, const char* call);
    int FreeNumberLocked() const;
    void AttachLocked(Slot& slot);
    void Violation(const std::string& text);
    bool WideText(VexaCore::Platform::HidHandle handle, bool product, wchar_t* text, int units);

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::map<VexaCore::Platform::HidHandle, Handle> handles_;
    VexaCore::Platform::HidHandle lastHandle_ = VexaCore::Platform::kNoHidHandle;
    SimUsbBus* bus_ = nullptr;
    bool realWaits_ = false;
    bool enumerateFails_ = false;
    int enumerateCalls_ = 0;
    int ioCalls_ = 0;
    std::vector<std::string> violations_;
};

} // namespace VexaSim
