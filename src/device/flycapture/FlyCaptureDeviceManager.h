#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "device/flycapture/IFlyCaptureDeviceManager.h"

namespace VexaCore {

class IFlyCaptureDevice;
class IFlyCaptureDeviceLister;
class IFlyCaptureDeviceListener;

// Diffs each listing of FlyCapture cameras against the cameras it tracks (DiffDeviceListing)
// while enumeration is allowed (it is at construction): a new camera is offered to the
// listeners in registration order until one takes it; a tracked camera that is no longer
// listed is reported to every listener before the lister deletes it. Logs
// "FlyCapture: %d Devices" with the count listed. Counts the cycles that changed the set.
//
// Borrows the lister and the listeners; owns its tracking records (not the devices). No lock:
// its owner serialises every call, and listeners are called on the caller's thread.
class VEXA_API FlyCaptureDeviceManager : public IFlyCaptureDeviceManager
{
public:
    struct DeviceInfo
    {
        bool seen;
        IFlyCaptureDevice* device;
    };

    // With openDevices, a new camera is opened before it is offered and closed again when no
    // listener took it (the facade passes false).
    FlyCaptureDeviceManager(IFlyCaptureDeviceLister* lister, bool openDevices);
    ~FlyCaptureDeviceManager();
    FlyCaptureDeviceManager(const FlyCaptureDeviceManager&) = delete;
    FlyCaptureDeviceManager& operator=(const FlyCaptureDeviceManager&) = delete;

    void Allow(bool allowed) override;
    void Cycle(bool onlyIfChanged) override;
    int DeviceUpdateCount() override { return updateCount_; }
    void AddListener(IFlyCaptureDeviceListener* listener, bool cycleNow) override;

    bool IsAllowed() const { return allowed_; }
    int NmrTrackedDevices() const { return tracked_.Count(); }

private:
    bool allowed_ = true;
    bool openDevices_;
    VexaList<IFlyCaptureDeviceListener*> listeners_;
    VexaList<DeviceInfo*> tracked_;
    IFlyCaptureDeviceLister* lister_;
    int updateCount_ = 0;
};

} // namespace VexaCore
