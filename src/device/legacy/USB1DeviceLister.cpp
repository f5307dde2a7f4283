/*
 * Turns a moved USB change count into a fresh walk over the library's indexes and hands the
 * manager the accumulated devices. ObtainDevices stores the count it acts on, while NeedsRefresh
 * only compares, so asking first does not use up a change.
 */
#include "device/legacy/USB1DeviceLister.h"

#include "core/util/StringHelper.h"
#include "device/detect/IUSBDetector.h"
#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

USB1DeviceLister::USB1DeviceLister(IUSBDetector* detector, IUSB1Wrapper* wrapper, bool dropAbsent)
    : detector_(detector), wrapper_(wrapper), dropAbsent_(dropAbsent)
{
}

bool USB1DeviceLister::NeedsRefresh()
{
    return detector_->ChangeCount() != lastChangeCount_;
}

IVexaList<IUSB1Device*>* USB1DeviceLister::ObtainDevices()
{
    const int changeCount = detector_->ChangeCount();
    if (changeCount != lastChangeCount_) {
        // Stored from the value read before Probe, so a change that arrives while probing still
        // differs at the next call.
        lastChangeCount_ = changeCount;
        Probe();
    }
    return devices_.Listed();
}

void USB1DeviceLister::Probe()
{
    // Dropping comes before the scan, so Any no longer matches a dropped device.
    if (dropAbsent_)
        devices_.DropAbsent();
    for (int index = 0; index < NmrIndexes; ++index) {
        char name[USB1Device::MaxTextLength + 1];
        char serial[USB1Device::MaxTextLength + 1];
        if (!wrapper_->DeviceIsCamera(index) || !USB1Device::ReadName(wrapper_, index, name) ||
            !USB1Device::ReadSerial(wrapper_, index, serial))
            continue;
        const bool known = devices_.Any([&](USB1Device* device) {
            return StringHelper::AreTheSame(device->DeviceName(), name) &&
                StringHelper::AreTheSame(device->DeviceSerial(), serial);
        });
        if (!known)
            devices_.Add(new USB1Device(index, wrapper_));
    }
}

void USB1DeviceLister::FreeDevices()
{
    devices_.FreeDropped();
}

} // namespace VexaCore
