#pragma once

#include "VexaExport.h"
#include "remote/devices/IManageabeSkyloDevice.h"
#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

// One camera at a remote index of the remote camera service. The constructor reads its name,
// serial, VID and PID through the wrapper, in three exchanges, and the device keeps them for
// its whole life; a query that fails leaves its field empty or 0. Open connects the remote
// index given at construction (or by SetIndex) and keeps the service's handle until Close;
// IsOpen asks the service about that handle, one exchange each time.
//
// Name and serial hold ISkyloWrapper::TextCapacity bytes, the size the wrapper bounds every
// text it copies by: a longer text is refused by the wrapper, never cut here.
//
// Borrows the wrapper, which must outlive the device; owned by its lister, which deletes it as
// a SkyloDevice. The destructor makes no wrapper call (the wrapper may be shut down by then).
// No lock of its own.
class VEXA_API SkyloDevice final : public IManageabeSkyloDevice
{
public:
    SkyloDevice(int index, ISkyloWrapper* wrapper);
    ~SkyloDevice();
    SkyloDevice(const SkyloDevice&) = delete;
    SkyloDevice& operator=(const SkyloDevice&) = delete;

    int VID() override { return vid_; }
    int PID() override { return pid_; }
    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    bool IsPresent() override { return present_; }
    void* GetHandle() override { return handle_; }
    const char* DeviceName() override { return name_; }
    const char* DeviceSerial() override { return serial_; }
    void Shutdown() override { Close(); }
    void SetIndex(int index) override { index_ = index; }

    void SetIsPresent(bool present) { present_ = present; }
    int Index() const { return index_; }

    // (for tests) How many SkyloDevice objects are alive in the process. The lister deletes
    // devices at moments that no wrapper call shows (the destructor makes none), and neither
    // an injected table nor a scoped override reaches a destructor that the lister runs: only
    // a count shows that a dropped device went exactly once, and only after its listeners were
    // told.
    static int LiveCount();

private:
    int index_;
    void* handle_ = nullptr;
    ISkyloWrapper* wrapper_;
    bool present_ = true;
    int vid_ = 0;
    int pid_ = 0;
    char name_[ISkyloWrapper::TextCapacity] = {};
    char serial_[ISkyloWrapper::TextCapacity] = {};
};

}   // namespace VexaCore
