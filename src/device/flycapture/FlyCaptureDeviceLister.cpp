/*
 * Turns USB change counts into a maintained list of camera devices. ObtainDevices probes the bus
 * only when the detector's count differs from the stored one; otherwise it returns the list as it
 * stands. FreeDevices is a separate, later step, so that dropped devices outlive the listing.
 */
#include "device/flycapture/FlyCaptureDeviceLister.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/detect/IUSBDetector.h"
#include "device/flycapture/IFlyCaptureWrapper.h"

namespace VexaCore {

FlyCaptureDeviceLister::FlyCaptureDeviceLister(IUSBDetector* detector, IFlyCaptureWrapper* wrapper,
                                               bool dropAbsent)
    : detector_(detector), wrapper_(wrapper), dropAbsent_(dropAbsent)
{
}

bool FlyCaptureDeviceLister::NeedsRefresh()
{
    return detector_->ChangeCount() != lastChangeCount_;
}

IVexaList<IFlyCaptureDevice*>* FlyCaptureDeviceLister::ObtainDevices()
{
    wrapper_->Init();
    // Read once, before probing, so that a change arriving during the probe still differs from the
    // stored count and causes another probe.
    const int changeCount = detector_->ChangeCount();
    if (changeCount != lastChangeCount_) {
        lastChangeCount_ = changeCount;
        Probe();
    }
    return devices_.Listed();
}

void FlyCaptureDeviceLister::Probe()
{
    // Must precede the serial check below, or a replugged camera would match its stale device and
    // get no new one.
    if (dropAbsent_)
        devices_.DropAbsent();
    const int count = wrapper_->NmrCameras();
    DebugHelper::App()->WriteLine("FlyCaptureNmrDevice: %d", count);
    for (int index = 0; index < count; ++index) {
        unsigned serial = 0;
        if (!wrapper_->GetCameraSerialNumberFromIndex(index, &serial))
            continue;
        const bool known = devices_.Any([serial](IManageabeFlyCaptureDevice* device) {
            // Both sides are int, so serials above the int range still match.
            return device->SerialNumber() == static_cast<int>(serial);
        });
        if (known)
            continue;
        IManageabeFlyCaptureDevice* device = wrapper_->CreateFlyCaptureDevice(index, serial);
        if (device != nullptr)
            devices_.Add(device);
    }
}

void FlyCaptureDeviceLister::FreeDevices()
{
    devices_.FreeDropped();
}

} // namespace VexaCore
