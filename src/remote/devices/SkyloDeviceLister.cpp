#include "remote/devices/SkyloDeviceLister.h"

#include <vector>

#include "core/util/StringHelper.h"
#include "remote/devices/SkyloDevice.h"
#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

SkyloDeviceLister::SkyloDeviceLister(ISkyloWrapper* wrapper, bool dropClosed)
    : wrapper_(wrapper), dropClosed_(dropClosed)
{}

SkyloDeviceLister::~SkyloDeviceLister()
{
    // No Close here: during the facade's destruction the wrapper is already shut down, and a
    // Disconnect would connect to the service again.
    result_.Clear();
    for (int i = 0; i < known_.Count(); ++i)
        delete known_.Get(i);
    for (int i = 0; i < parked_.Count(); ++i)
        delete parked_.Get(i);
}

bool SkyloDeviceLister::NeedsRefresh()
{
    return wrapper_->IsInit() && wrapper_->RefreshDevicesCount() != lastCount_;
}

IVexaList<ISkyloDevice*>* SkyloDeviceLister::ObtainDevices()
{
    // Read before the listing: a count that moves while it runs makes the next cycle list again.
    const int count = wrapper_->RefreshDevicesCount();
    if (count == lastCount_)
        return &result_;
    lastCount_ = count;

    for (int i = known_.Count() - 1; i >= 0; --i) {
        SkyloDevice* device = known_.Get(i);
        device->SetIsPresent(false);
        // A device that is not open may still be held by the manager's records and by the
        // listeners: it is parked, not deleted, and the manager reports it removed first.
        if (dropClosed_ && !device->IsOpen()) {
            known_.RemoveAt(i);
            parked_.Add(device);
        }
    }

    for (int index = 0; index < NmrIndexes; ++index)
        Probe(index);

    result_.Clear();
    std::vector<SkyloDevice*> present;
    for (int i = known_.Count() - 1; i >= 0; --i) {
        SkyloDevice* device = known_.Get(i);
        if (device->IsPresent()) {
            present.push_back(device);
        } else {
            known_.RemoveAt(i);
            parked_.Add(device);
        }
    }
    for (auto it = present.rbegin(); it != present.rend(); ++it)
        result_.Add(*it);
    return &result_;
}

void SkyloDeviceLister::Probe(int index)
{
    char name[ISkyloWrapper::TextCapacity] = {};
    char serial[ISkyloWrapper::TextCapacity] = {};
    if (!wrapper_->DeviceIsCamera(index) || !wrapper_->DeviceName(index, name) ||
        !wrapper_->DeviceSerial(index, serial))
        return;
    name[ISkyloWrapper::TextCapacity - 1] = '\0';
    serial[ISkyloWrapper::TextCapacity - 1] = '\0';
    for (int i = 0; i < known_.Count(); ++i) {
        SkyloDevice* device = known_.Get(i);
        if (StringHelper::AreTheSame(device->DeviceName(), name) &&
            StringHelper::AreTheSame(device->DeviceSerial(), serial)) {
            device->SetIsPresent(true);
            return;
        }
    }
    known_.Add(new SkyloDevice(index, wrapper_));
}

void SkyloDeviceLister::FreeDevices()
{
    for (int i = 0; i < parked_.Count(); ++i) {
        SkyloDevice* device = parked_.Get(i);
        device->Shutdown();
        delete device;
    }
    parked_.Clear();
}

}   // namespace VexaCore
