#include "device/usb/LibUSBDeviceManager.h"

#include <cstddef>

#include "core/diagnostics/DebugHelper.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/ILibUSBDeviceLister.h"
#include "device/usb/ILibUSBDeviceListener.h"

namespace VexaCore {

LibUSBDeviceManager::LibUSBDeviceManager(ILibUSBDeviceLister* lister, bool openDevices)
    : openDevices_(openDevices), lister_(lister)
{
}

LibUSBDeviceManager::~LibUSBDeviceManager() = default;

void LibUSBDeviceManager::Cycle(bool onlyIfChanged)
{
    if (onlyIfChanged && !lister_->NeedsRefresh())
        return;
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("Refreshing LibUSB Devices");
    for (const std::unique_ptr<DeviceInfo>& info : tracked_)
        info->seen = false;
    log->WriteLine("\tExisting: %d", NmrTrackedDevices());

    IVexaList<ILibUSBDevice*>* present = lister_->ObtainDevices();
    log->WriteLine("\tToProcess: %d", present->Count());
    bool changed = false;
    for (int i = 0; i < present->Count(); ++i) {
        ILibUSBDevice* device = present->Get(i);
        log->WriteLine("Device: %x %x %s", device->VID(), device->PID(), device->Name());
        // A record matches only the very object the lister still lists, not merely the same
        // device: a lister with the drop-closed flag makes a fresh object for a device that was
        // not open and deletes the old one in FreeDevices. Matching by IsTheSameAs alone would
        // keep the record, and the listener, pointing at that deleted object (a dangling
        // pointer); so the old object goes as a removal, and the new one is offered anew.
        DeviceInfo* known = nullptr;
        for (size_t k = 0; k < tracked_.size() && known == nullptr; ++k) {
            DeviceInfo* info = tracked_[k].get();
            if (info->device == device && info->device->IsTheSameAs(device))
                known = info;
        }
        if (known != nullptr) {
            log->WriteLine("Already In List");
            known->seen = true;
            continue;
        }
        if (device->IsOpen()) {
            log->WriteLine("Already Open");
            continue;
        }
        if (openDevices_ && !device->Open()) {
            log->WriteLine("Can't Open");
            continue;
        }
        bool taken = false;
        for (int l = 0; l < listeners_.Count() && !taken; ++l) {
            if (listeners_.Get(l)->AddDevice(device)) {
                log->WriteLine("Added To Listener");
                tracked_.push_back(std::make_unique<DeviceInfo>(DeviceInfo{true, device}));
                changed = true;
                taken = true;
            } else {
                log->WriteLine("Not Added To Listener");
            }
        }
        if (!taken && openDevices_)
            device->Close();
    }

    log->WriteLine("%s", "");
    log->WriteLine("Removing");
    for (size_t i = tracked_.size(); i-- > 0;) {
        if (tracked_[i]->seen)
            continue;
        ILibUSBDevice* device = tracked_[i]->device;
        log->WriteLine("Device: %x %x %s", device->VID(), device->PID(), device->Name());
        for (int l = 0; l < listeners_.Count(); ++l)
            listeners_.Get(l)->RemoveDevice(device);
        tracked_.erase(tracked_.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
    }
    if (changed)
        ++updateCount_;
    lister_->FreeDevices();
}

int LibUSBDeviceManager::DeviceUpdateCount()
{
    Cycle(true);
    return updateCount_;
}

void LibUSBDeviceManager::AddListener(ILibUSBDeviceListener* listener, bool cycleNow)
{
    listeners_.Add(listener);
    if (cycleNow)
        Cycle(false);
}

} // namespace VexaCore
