#pragma once

#include "VexaExport.h"
#include "device/flycapture/IFlyCaptureDeviceLister.h"
#include "device/flycapture/IManageabeFlyCaptureDevice.h"
#include "device/listing/KnownDevices.h"

namespace VexaCore {

class IUSBDetector;
class IFlyCaptureWrapper;

// Lists the FlyCapture cameras when the USB change detector's count has moved (initialising
// the wrapper first), and keeps one device per serial number across listings. Logs
// "FlyCaptureNmrDevice: %d" with the bus's count at each listing.
//
// With dropAbsent (the facade passes true), each listing first drops every known device that
// is not present on the bus, so an unplugged camera is removed; the listing itself then makes
// a fresh device for a camera the bus still lists by index. A dropped device is shut down at
// once and deleted in the next FreeDevices, after the manager has told its listeners. Without
// it a camera stays listed until shut-down.
//
// Owns its device objects; borrows the detector and the wrapper. No lock: its callers
// serialise it.
class VEXA_API FlyCaptureDeviceLister : public IFlyCaptureDeviceLister
{
public:
    FlyCaptureDeviceLister(IUSBDetector* detector, IFlyCaptureWrapper* wrapper, bool dropAbsent);
    // Shuts down and deletes every device.
    ~FlyCaptureDeviceLister() = default;
    FlyCaptureDeviceLister(const FlyCaptureDeviceLister&) = delete;
    FlyCaptureDeviceLister& operator=(const FlyCaptureDeviceLister&) = delete;

    bool NeedsRefresh() override;
    IVexaList<IFlyCaptureDevice*>* ObtainDevices() override;
    void FreeDevices() override;

private:
    void Probe();

    int lastChangeCount_ = -1;
    IUSBDetector* detector_;
    IFlyCaptureWrapper* wrapper_;
    bool dropAbsent_;
    KnownDevices<IManageabeFlyCaptureDevice, IFlyCaptureDevice> devices_;
};

} // namespace VexaCore
