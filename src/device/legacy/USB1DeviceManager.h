#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "device/legacy/IUSB1DeviceManager.h"

namespace VexaCore {

class IUSB1Device;
class IUSB1DeviceLister;
class IUSB1DeviceListener;

// Diffs each listing of legacy cameras against the cameras it tracks (DiffDeviceListing): a
// new camera is offered to the listeners in registration order until one takes it; a tracked
// camera that is no longer listed is reported to every listener before the lister deletes it.
// Counts the cycles that changed the tracked set.
//
// Borrows the lister and the listeners; owns its tracking records (not the devices, which the
// lister owns). No lock: its owner serialises every call, and listeners are called on the
// caller's thread inside Cycle.
class VEXA_API USB1DeviceManager : public IUSB1DeviceManager
{
public:
    struct DeviceInfo
    {
        bool seen;
        IUSB1Device* device;
    };

    // With openDevices, a new camera is opened before it is offered and closed again when no
    // listener took it (the facade passes false).
    USB1DeviceManager(IUSB1DeviceLister* lister, bool openDevices);
    ~USB1DeviceManager();
    USB1DeviceManager(const USB1DeviceManager&) = delete;
    USB1DeviceManager& operator=(const USB1DeviceManager&) = delete;

    void Cycle(bool onlyIfChanged) override;
    int DeviceUpdateCount() override { return updateCount_; }
    void AddListener(IUSB1DeviceListener* listener, bool cycleNow) override;

    int NmrTrackedDevices() const { return tracked_.Count(); }

private:
    bool openDevices_;
    VexaList<IUSB1DeviceListener*> listeners_;
    VexaList<DeviceInfo*> tracked_;
    IUSB1DeviceLister* lister_;
    int updateCount_ = 0;
};

} // namespace VexaCore
