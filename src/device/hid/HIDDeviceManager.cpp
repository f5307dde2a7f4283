/*
 * Turns a changed detector count into one mark-and-sweep pass over the wrapper's listing: clear
 * the marks, mark or create a device for the entries that pass, then drop what stayed unmarked.
 * The update count rises at most once per pass, however many devices came or went.
 */
#include "device/hid/HIDDeviceManager.h"

#include "device/detect/IUSBDetector.h"
#include "device/hid/IHIDDeviceFilter.h"
#include "device/hid/IHIDDeviceWrapper.h"
#include "device/hid/TransportTextSize.h"

namespace VexaCore {

HIDDeviceManager::HIDDeviceManager(IUSBDetector* detector, IHIDDeviceWrapper* wrapper,
                                   IHIDDeviceFilter* filter)
    : detector_(detector), wrapper_(wrapper), filter_(filter)
{
}

void HIDDeviceManager::Cycle()
{
    if (!detector_->NeedsUpdate(&lastChangeCount_))
        return;
    devices_.ClearSeen();
    wrapper_->ReEnumerateDevices();
    bool changed = false;
    for (int index = 0;; ++index) {
        char hardwareId[TransportTextSize::Caller] = "";
        if (!wrapper_->GetDeviceName(index, hardwareId))
            break;
        if (!filter_->IsAllowed(hardwareId))
            continue;
        char name[TransportTextSize::Caller] = "";
        char serial[TransportTextSize::Caller] = "";
        // Takes no part in marking when it fails, so an already known device whose entry cannot be
        // read now stays unmarked for RemoveUnseen. CreateHIDDevice below relies on this call
        // having run for the same index.
        if (!wrapper_->GetProductNameAndSerial(index, name, serial))
            continue;
        if (devices_.MarkSeen(name, serial))
            continue;
        IHIDDevice* device = wrapper_->CreateHIDDevice(index, name, serial);
        if (device == nullptr)
            continue;
        devices_.AddCreated(device);
        changed = true;
    }
    if (devices_.RemoveUnseen(deleteRemoved_))
        changed = true;
    if (changed)
        ++updateCount_;
}

int HIDDeviceManager::DeviceUpdateCount()
{
    return updateCount_;
}

void HIDDeviceManager::AddListener(IHIDDeviceListener* listener)
{
    devices_.AddListener(listener);
}

} // namespace VexaCore
