#pragma once

#include "VexaExport.h"
#include "camera/managers/VexaCameraManagerBase.h"
#include "device/legacy/IUSB1DeviceListener.h"

namespace VexaCore {

class IUSB1Device;
class IUSB1Wrapper;

// The cameras of the legacy camera library: a device's camera is the one whose device
// IsTheSameAs it (same name and serial); each camera is a VexaCameraUSB1, whose handle is the
// library's handle of its device (the handle a try takes from the generator goes unused).
//
// Borrows the generator, the wrapper and the devices; owns its cameras.
class VEXA_API VexaCameraManagerUSB1 : public VexaCameraManagerBase, public IUSB1DeviceListener
{
public:
    VexaCameraManagerUSB1(ICorvanHandleGenerator* generator, IUSB1Wrapper* wrapper);
    ~VexaCameraManagerUSB1() override;

    IVexaCameraEditor* AddCamera(IUSB1Device* device) { return BaseAddCamera(device); }
    // Answers the device's own handle (the handle its camera will have).
    void* QuickConnectCamera(IUSB1Device* device);
    IVexaCameraEditor* FindCamera(IUSB1Device* device) { return BaseFindCamera(device); }

    // --- IUSB1DeviceListener ---
    bool AddDevice(IUSB1Device* device) override;
    bool RemoveDevice(IUSB1Device* device) override { return BaseRemoveDevice(device); }

protected:
    bool IsSameDevice(IVexaCameraEditor* camera, void* device) override;
    IVexaCameraEditor* CreateCamera(void* handle, void* device) override;

private:
    IUSB1Wrapper* wrapper_;
};

}   // namespace VexaCore
