#pragma once

#include "VexaExport.h"
#include "device/legacy/IUSB1DeviceLister.h"
#include "device/legacy/USB1Device.h"
#include "device/listing/KnownDevices.h"

namespace VexaCore {

class IUSBDetector;
class IUSB1Wrapper;

// Lists the legacy library's cameras at indexes 0 to NmrIndexes - 1 when the USB change
// detector's count has moved, and keeps one USB1Device per camera (by name and serial) across
// listings: a camera stays listed after it is unplugged, and a camera whose serial changes is
// listed as a second device.
//
// With dropAbsent (the facade passes false), each listing first drops every known device that
// is not present, which for a legacy camera means not open, and lists it afresh when the
// library still has it; a dropped device is shut down at once and deleted in the next
// FreeDevices, after the manager has told its listeners.
//
// Owns its device objects; borrows the detector and the wrapper. No lock: its callers
// serialise it.
class VEXA_API USB1DeviceLister : public IUSB1DeviceLister
{
public:
    static constexpr int NmrIndexes = 16;

    USB1DeviceLister(IUSBDetector* detector, IUSB1Wrapper* wrapper, bool dropAbsent);
    // Shuts down and deletes every device.
    ~USB1DeviceLister() = default;
    USB1DeviceLister(const USB1DeviceLister&) = delete;
    USB1DeviceLister& operator=(const USB1DeviceLister&) = delete;

    bool NeedsRefresh() override;
    IVexaList<IUSB1Device*>* ObtainDevices() override;
    void FreeDevices() override;

private:
    void Probe();

    int lastChangeCount_ = -1;
    IUSBDetector* detector_;
    IUSB1Wrapper* wrapper_;
    bool dropAbsent_;
    KnownDevices<USB1Device, IUSB1Device> devices_;
};

} // namespace VexaCore
