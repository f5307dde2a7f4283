#include "device/legacy/USB1DeviceLister.h"

#include "core/util/StringHelper.h"
#include "device/detect/IUSBDetector.h"
#include "device/legacy/IUSB1Wrapper.h"
#include "device/legacy/USB1Device.h"

namespace VexaCore {

USB1DeviceLister::USB1DeviceLister(IUSBDetector* detector, IUSB1Wrapper* wrapper,
                                   bool dropAbsent)
    : detector_(detector), wrapper_(wrapper), dropAbsent_(dropAbsent)
{
}

USB1DeviceLister::~USB1DeviceLister()
{
    FreeDevices();
    for (int i = 0; i < known_.Count(); ++i) {
        known_.Get(i)->Shutdown();
        delete known_.Get(i);
    }
    known_.Clear();
    listed_.Clear();
}

bool USB1DeviceLister::NeedsRefresh()
{
    return detector_->ChangeCount() != lastChangeCount_;
}

IVexaList<IUSB1Device*>* USB1DeviceLister::ObtainDevices()
{
    const int changeCount = detector_->ChangeCount();
    if (changeCount != lastChangeCount_) {
        lastChangeCount_ = changeCount;
        Probe();
    }
    listed_.Clear();
    for (int i = 0; i < known_.Count(); ++i)
        listed_.Add(known_.Get(i));
    return &listed_;
}

void USB1DeviceLister::Probe()
{
    if (dropAbsent_) {
        for (int i = known_.Count() - 1; i >= 0; --i) {
            USB1Device* device = known_.Get(i);
            if (device->IsPresent())
                continue;
            device->Shutdown();
            known_.RemoveAt(i);
            dropped_.Add(device);
        }
    }
    for (int index = 0; index < NmrIndexes; ++index) {
        char name[USB1Device::MaxTextLength + 1];
        char serial[USB1Device::MaxTextLength + 1];
        if (!wrapper_->DeviceIsCamera(index) || !USB1Device::ReadName(wrapper_, index, name) ||
            !USB1Device::ReadSerial(wrapper_, index, serial))
            continue;
        if (!IsKnown(name, serial))
            known_.Add(new USB1Device(index, wrapper_));
    }
}

bool USB1DeviceLister::IsKnown(const char* name, const char* serial) const
{
    for (int i = 0; i < known_.Count(); ++i) {
        USB1Device* device = known_.Get(i);
        if (StringHelper::AreTheSame(device->DeviceName(), name) &&
            StringHelper::AreTheSame(device->DeviceSerial(), serial))
            return true;
    }
    return false;
}

void USB1DeviceLister::FreeDevices()
{
    for (int i = 0; i < dropped_.Count(); ++i)
        delete dropped_.Get(i);
    dropped_.Clear();
}

} // namespace VexaCore
