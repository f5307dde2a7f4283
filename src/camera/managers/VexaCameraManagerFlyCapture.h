#pragma once

#include "VexaExport.h"
#include "camera/managers/VexaCameraManagerBase.h"
#include "device/flycapture/IFlyCaptureDeviceListener.h"

namespace VexaCore {

class IFlyCaptureDevice;

// The Ostra cameras of the FlyCapture transport: a device's camera is the one whose device has
// the same serial number; each camera is a VexaCameraOstra with a generator handle.
//
// Borrows the generator and the devices; owns its cameras (see VexaCameraManagerBase).
class VEXA_API VexaCameraManagerFlyCapture : public VexaCameraManagerBase,
                                             public IFlyCaptureDeviceListener
{
public:
    explicit VexaCameraManagerFlyCapture(ICorvanHandleGenerator* generator);
    ~VexaCameraManagerFlyCapture() override;

    IVexaCameraEditor* AddCamera(IFlyCaptureDevice* device) { return BaseAddCamera(device); }
    void* QuickConnectCamera(IFlyCaptureDevice* device)
    {
        return BaseQuickConnectCamera(device, nullptr);
    }
    IVexaCameraEditor* FindCamera(IFlyCaptureDevice* device) { return BaseFindCamera(device); }

    // --- IFlyCaptureDeviceListener ---
    bool AddDevice(IFlyCaptureDevice* device) override;
    bool RemoveDevice(IFlyCaptureDevice* device) override { return BaseRemoveDevice(device); }

protected:
    bool IsSameDevice(IVexaCameraEditor* camera, void* device) override;
    IVexaCameraEditor* CreateCamera(void* handle, void* device) override;
};

}   // namespace VexaCore
