#pragma once

#include <memory>
#include <vector>

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "device/usb/ILibUSBDeviceManager.h"

namespace VexaCore {

class ILibUSBDevice;
class ILibUSBDeviceLister;
class ILibUSBDeviceListener;

// Diffs each listing against the devices it tracks: a new device is offered to the listeners in
// registration order until one takes it (an untaken device is not tracked and is offered again
// at the next listing); a tracked device that is no longer listed is reported to every listener
// before the lister deletes it. Counts the cycles that changed the tracked set.
//
// Borrows the lister and the listeners; owns its tracking records (not the devices, which the
// lister owns). No lock: its owner serialises every call, and listeners are called on the
// caller's thread inside Cycle.
class VEXA_API LibUSBDeviceManager : public ILibUSBDeviceManager
{
public:
    struct DeviceInfo
    {
        bool seen;
        ILibUSBDevice* device;
    };

    // With openDevices, a new device is opened before it is offered and closed again when no
    // listener took it (the facade passes false).
    LibUSBDeviceManager(ILibUSBDeviceLister* lister, bool openDevices);
    ~LibUSBDeviceManager();
    LibUSBDeviceManager(const LibUSBDeviceManager&) = delete;
    LibUSBDeviceManager& operator=(const LibUSBDeviceManager&) = delete;

    void Cycle(bool onlyIfChanged) override;
    int DeviceUpdateCount() override;
    void AddListener(ILibUSBDeviceListener* listener, bool cycleNow) override;

    int NmrTrackedDevices() const { return static_cast<int>(tracked_.size()); }

private:
    bool openDevices_;
    VexaList<ILibUSBDeviceListener*> listeners_;
    std::vector<std::unique_ptr<DeviceInfo>> tracked_;
    ILibUSBDeviceLister* lister_;
    int updateCount_ = 0;
};

} // namespace VexaCore
