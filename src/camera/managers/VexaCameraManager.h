#pragma once

#include <atomic>
#include <cstdint>

#include "VexaExport.h"
#include "camera/managers/VexaCameraManagerBase.h"
#include "device/usb/ILibUSBDeviceListener.h"
#include "device/usb/VexaUSBDeviceType.h"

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
    // The camera classes the factory builds.
    enum class Model
    {
        None,   // no camera for the device
        FX3Blank,
        VexaPelda,
        SonyIMX428,
        SonyIMX249,
        SonyIMX304,
        SonyIMX428EC,
        SonyIMX455,
        E2V,
        Vym,
        Zelk,
        Brivo,
        SciCam,
        SonySci,
        TestCamera,
    };

    // What the factory builds for a device: the class, the Sony variant flag, and the product
    // ID a Pelda is built with.
    struct Choice
    {
        Model model = Model::None;
        bool variant = false;
        uint16_t productID = 0;
    };

    // The factory's table for a device of the type and product ID; blankAsPelda is
    // FX3DebugSettings::SetBlankAsVexaPelda, which CreateCamera reads at each creation.
    static Choice ChoiceFor(VexaUSBDeviceType type, int productID, bool blankAsPelda);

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
