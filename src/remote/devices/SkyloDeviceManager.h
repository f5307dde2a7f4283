#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "remote/devices/ISkyloDeviceManager.h"

namespace VexaCore {

class ISkyloDevice;
class ISkyloDeviceLister;
class ISkyloDeviceListener;

// Diffs each listing of remote cameras against the cameras it tracks (DiffDeviceListing): a
// new camera that is not open already is offered to the listeners in registration order until
// one takes it (an untaken camera is not tracked and is offered again at the next listing); a
// tracked camera that is no longer listed is reported to every listener, last record first,
// before the lister deletes it in FreeDevices. A record counts as seen only when it holds the
// very object listed: a lister that dropped a closed device and made a fresh one for the same
// camera deletes the old one afterwards, so the old one must go as a removal. Counts the
// cycles that changed the tracked set.
//
// Borrows the lister and the listeners; owns its records (not the devices, which the lister
// owns). No lock: its owner serialises every call, and listeners are called on the caller's
// thread inside Cycle.
class VEXA_API SkyloDeviceManager final : public ISkyloDeviceManager
{
public:
    struct DeviceInfo
    {
        bool seen;
        ISkyloDevice* device;
    };

    // With openBeforeOffering, a new camera is opened before it is offered (one that does not
    // open is skipped) and closed again when no listener took it (the facade passes false).
    SkyloDeviceManager(ISkyloDeviceLister* lister, bool openBeforeOffering);
    // Deletes the records only: no listener is called and no device touched.
    ~SkyloDeviceManager();
    SkyloDeviceManager(const SkyloDeviceManager&) = delete;
    SkyloDeviceManager& operator=(const SkyloDeviceManager&) = delete;

    void Cycle(bool onlyIfNeeded) override;
    int DeviceUpdateCount() override;
    void AddListener(ISkyloDeviceListener* listener, bool cycleNow) override;

    int NmrTrackedDevices() const { return records_.Count(); }

private:
    bool openBeforeOffering_;
    VexaList<ISkyloDeviceListener*> listeners_;
    VexaList<DeviceInfo*> records_;
    ISkyloDeviceLister* lister_;
    int updateCount_ = 0;
};

}   // namespace VexaCore
