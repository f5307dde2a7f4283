#pragma once

#include "VexaExport.h"
#include "camera/managers/VexaCameraManagerBase.h"
#include "remote/devices/ISkyloDeviceListener.h"

namespace VexaCore {

class ISkyloDevice;
class ISkyloWrapper;

// The cameras of the remote camera service: a device's camera is the one whose device
// IsTheSameAs it (same name and serial); each camera is a VexaCameraSkylo, whose handle is the
// service's handle of its device (the handle a try takes from the generator goes unused).
//
// Borrows the generator, the wrapper and the devices; owns its cameras.
class VEXA_API VexaCameraManagerSkylo : public VexaCameraManagerBase, public ISkyloDeviceListener
{
public:
    VexaCameraManagerSkylo(ICorvanHandleGenerator* generator, ISkyloWrapper* wrapper);
    ~VexaCameraManagerSkylo() override;

    IVexaCameraEditor* AddCamera(ISkyloDevice* device) { return BaseAddCamera(device); }
    // Answers the device's own handle (the handle its camera will have).
    void* QuickConnectCamera(ISkyloDevice* device);
    IVexaCameraEditor* FindCamera(ISkyloDevice* device) { return BaseFindCamera(device); }

    // --- ISkyloDeviceListener ---
    bool AddDevice(ISkyloDevice* device) override;
    bool RemoveDevice(ISkyloDevice* device) override { return BaseRemoveDevice(device); }

protected:
    bool IsSameDevice(IVexaCameraEditor* camera, void* device) override;
    IVexaCameraEditor* CreateCamera(void* handle, void* device) override;

private:
    ISkyloWrapper* wrapper_;
};

}   // namespace VexaCore
