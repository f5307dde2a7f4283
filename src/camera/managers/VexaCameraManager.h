#pragma once

#include <atomic>

#include "VexaExport.h"
#include "camera/managers/VexaCameraManagerBase.h"
#include "device/usb/ILibUSBDeviceListener.h"

namespace VexaCore {

class ILibUSBDevice;

// The cameras of libusb devices (FX2 and FX3 bridge cameras and the test camera), with the
// camera factory: CreateCamera builds the model its table names for the device's type and, for
// the FX3 family, its product ID; anything the table does not list gets no camera.
//
// The cooling switch (off at construction) is read at each creation: Sony IMX cameras made
// while it is on build no cooling control; the E2V and Pelda cameras always build theirs.
//
// Borrows the generator and the devices; owns its cameras (see VexaCameraManagerBase).
class VEXA_API VexaCameraManager : public VexaCameraManagerBase, public ILibUSBDeviceListener
{
public:
    explicit VexaCameraManager(ICorvanHandleGenerator* generator);
    ~VexaCameraManager() override;

    IVexaCameraEditor* AddCamera(ILibUSBDevice* device) { return BaseAddCamera(device); }
    void* QuickConnectCamera(ILibUSBDevice* device) { return BaseQuickConnectCamera(device, nullptr); }
    IVexaCameraEditor* FindCamera(ILibUSBDevice* device) { return BaseFindCamera(device); }

    // --- ILibUSBDeviceListener ---
    // AddCamera; true when a camera resulted.
    bool AddDevice(ILibUSBDevice* device) override;
    bool RemoveDevice(ILibUSBDevice* device) override { return BaseRemoveDevice(device); }

    void DisableTemperatureControl(bool disable) { coolingOff_.store(disable); }
    bool TemperatureControlDisabled() const { return coolingOff_.load(); }

protected:
    bool IsSameDevice(IVexaCameraEditor* camera, void* device) override;
    IVexaCameraEditor* CreateCamera(void* handle, void* device) override;

private:
    std::atomic<bool> coolingOff_{false};
};

}   // namespace VexaCore
