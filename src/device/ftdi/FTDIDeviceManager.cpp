/*
 * Turns a changed USB listing into device arrivals and removals. A cycle clears the seen marks,
 * walks the new listing by index, marks the devices it already holds, opens and adds the rest, and
 * finally drops those left unmarked.
 */
#include "device/ftdi/FTDIDeviceManager.h"

#include "device/detect/IUSBDetector.h"
#include "device/ftdi/IFTDIDeviceFilter.h"
#include "device/ftdi/IFTDIDeviceWrapper.h"
#include "device/hid/TransportTextSize.h"

namespace VexaCore {

FTDIDeviceManager::FTDIDeviceManager(IUSBDetector* detector, IFTDIDeviceWrapper* wrapper,
                                     IFTDIDeviceFilter* filter)
    : detector_(detector), wrapper_(wrapper), filter_(filter)
{
}

void FTDIDeviceManager::Cycle()
{
    if (!detector_->NeedsUpdate(&lastChangeCount_))
        return;
    devices_.ClearSeen();
    const int count = wrapper_->ReEnumerateDevices();
    bool changed = false;
    for (int index = 0; index < count; ++index) {
        char name[TransportTextSize::Caller] = "";
        char serial[TransportTextSize::Caller] = "";
        if (!wrapper_->GetDeviceNameAndSerial(index, name, serial))
            continue;
        // Filtering before MarkSeen and CreateFTDIDevice keeps a rejected device from being
        // tracked or opened.
        if (!filter_->IsAllowed(name))
            continue;
        if (devices_.MarkSeen(name, serial))
            continue;
        IFTDIDevice* device = wrapper_->CreateFTDIDevice(index, name, serial);
        // A device that would not open stays out of the set, so the next listing tries it again.
        if (device == nullptr)
            continue;
        devices_.AddCreated(device);
        changed = true;
    }
    // Must follow the whole walk; with a count of 0 nothing was marked, so every held device goes.
    if (devices_.RemoveUnseen(deleteRemoved_))
        changed = true;
    // One step per cycle, however many devices came or went.
    if (changed)
        ++updateCount_;
}

int FTDIDeviceManager::DeviceUpdateCount()
{
    return updateCount_;
}

void FTDIDeviceManager::AddListener(IFTDIDeviceListener* listener)
{
    devices_.AddListener(listener);
}

} // namespace VexaCore
