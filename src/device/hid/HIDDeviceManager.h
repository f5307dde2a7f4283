#pragma once

#include "VexaExport.h"
#include "device/hid/IHIDDevice.h"
#include "device/hid/IHIDDeviceListener.h"
#include "device/hid/IHIDDeviceManager.h"
#include "device/hid/TransportDeviceSet.h"

namespace VexaCore {

class IHIDDeviceFilter;
class IHIDDeviceWrapper;
class IUSBDetector;

// The HID device manager: at each change of the detector's count it walks the wrapper's
// listing up to its end, reads the name and serial of each entry whose hardware ID the filter
// allows (only those are opened), keeps one device per name and serial, and tells every
// listener of new and vanished devices. Owns its devices (a vanished one is deleted after the
// listeners heard of it, unless TEST_DeleteDeviceOnShutdown(false)); borrows the detector,
// the wrapper, the filter and the listeners. No lock: its owner serialises it.
class VEXA_API HIDDeviceManager : public IHIDDeviceManager
{
public:
    HIDDeviceManager(IUSBDetector* detector, IHIDDeviceWrapper* wrapper, IHIDDeviceFilter* filter);
    virtual ~HIDDeviceManager() = default;
    HIDDeviceManager(const HIDDeviceManager&) = delete;
    HIDDeviceManager& operator=(const HIDDeviceManager&) = delete;

    void Cycle() override;
    int DeviceUpdateCount() override;
    void AddListener(IHIDDeviceListener* listener) override;

    // False: removed devices are not deleted; the listener that kept one owns it.
    void TEST_DeleteDeviceOnShutdown(bool deleteRemoved) { deleteRemoved_ = deleteRemoved; }

private:
    IUSBDetector* detector_;
    IHIDDeviceWrapper* wrapper_;
    IHIDDeviceFilter* filter_;
    TransportDeviceSet<IHIDDevice, IHIDDeviceListener> devices_;
    int lastChangeCount_ = -1;
    int updateCount_ = 0;
    bool deleteRemoved_ = true;
};

} // namespace VexaCore
