#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/usb/ILibUSBDevice.h"
#include "device/usb/VexaUSBDeviceType.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2BootBridge.h"
#include "sim/usb/SimFx2Controller.h"
#include "sim/usb/SimFx3Bridge.h"
#include "sim/usb/SimFx3Camera.h"
#include "sim/usb/SimUsbBus.h"

namespace VexaSim {
class SimFx2CoolerModel;
class SimFx2WheelModel;
class SimZelkStartup;
}   // namespace VexaSim

namespace VexaTest {

class Fx2CameraRig;
class Fx3CameraRig;
class RegistryDevice;

// A simulated camera for one row of the libusb camera factory, plugged on the bus, answering
// everything its camera class reads while it starts up, so that the class the factory builds
// for it comes up initialised:
//   - types 3 to 7 (Vym, Zelk, Brivo, SciCam, SonySci): an FX2 camera at power-up (a strict boot
//     bridge whose firmware the camera loads) with its family's controller and start-up,
//     cooler and wheel models; product ID 0 is the family's usual one;
//   - type 1: the FX3 model of the product ID (SimFx3CameraModel::ForModel), plugged with its
//     firmware running, or with blankBridge behind a blank SimFx3Bridge (no firmware) that
//     returns as that model once a lister has booted it (SetPostBootCamera; the bridge returns
//     when the test calls Bridge()->Return(), unless it chooses another ReturnOn...);
//   - type 8: the production test camera (product ID 0x6666; a lister's model table admits it
//     only while the test camera is allowed).
// Nothing else: FlyCapture, legacy and remote cameras have simulators of their own.
//
// Two modes. Opened (the default): the device object a camera manager is given, made by the
// system's libusb layer over the bus and opened as the registry leaves it (Device()): through
// Fx2CameraRig's power-up mode, Fx3CameraRig (whose lister boots a blank bridge), or, for the
// test camera, the model table with the test camera allowed. BusOnly: only the simulated device
// is plugged and no system object is made; a lister watching the bus makes the device object
// (Device() is null). Any number of bus-only plugs may share a bus. An opened plug has a
// simulated libusb table of its own, of which only one may live at a time: one opened plug at a
// time, and no other table beside it; an opened FX2 plug also owns the bus's call hook (its
// rig's journal).
//
// Borrows the bus, which must outlive the plug. Delete the camera built on Device() first;
// the plug then closes and frees the device object. It leaves the simulated device plugged.
// ReportLeftovers turns what the FX2 simulators still hold (unread replies, commands nobody
// collected) into bus violations, as the FX2 camera fixtures do when their camera ends.
class SimCameraPlug
{
public:
    enum class Mode
    {
        Opened,
        BusOnly,
    };
    struct Options
    {
        Mode mode = Mode::Opened;
        // Type 1: the model sits behind a blank bridge without firmware.
        bool blankBridge = false;
    };

    SimCameraPlug(VexaSim::SimUsbBus& bus, VexaCore::VexaUSBDeviceType type, uint16_t productID,
                  Options options);
    SimCameraPlug(VexaSim::SimUsbBus& bus, VexaCore::VexaUSBDeviceType type, uint16_t productID)
        : SimCameraPlug(bus, type, productID, Options{})
    {}
    ~SimCameraPlug();
    SimCameraPlug(const SimCameraPlug&) = delete;
    SimCameraPlug& operator=(const SimCameraPlug&) = delete;

    // The product ID a family of types 3 to 7 powers up with when none is given; the test
    // camera's for type 8; 0 for other types.
    static uint16_t UsualProductID(VexaCore::VexaUSBDeviceType type);

    // False (with the reason in Problem) when the type cannot be plugged or its device did not
    // open.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    VexaCore::VexaUSBDeviceType Type() const { return type_; }
    uint16_t ProductID() const { return productID_; }

    // Opened: the device object to hand a camera manager (borrowed from the plug).
    VexaCore::ILibUSBDevice* Device() const;
    // The bus's number of the plugged device (for Unplug and Plug of the bus); -1 for an
    // opened FX3 model, whose rig keeps it.
    int BusId() const { return busId_; }

    // The simulated camera of types 1 and 8 (null for the FX2 families).
    VexaSim::SimFx3Camera* Fx3() const;
    // The blank bridge (null unless blankBridge).
    VexaSim::SimFx3Bridge* Bridge() const;
    // The FX2 families' controller and board (null for the FX3 types).
    VexaSim::SimFx2Controller* Fx2Controller() const;
    VexaSim::SimFx2Board* Fx2Board() const;

    std::vector<std::string> Leftovers() const;
    void ReportLeftovers();

private:
    bool Fail(const std::string& problem);
    void PlugFx2(bool opened);
    void PlugFx3(bool opened, bool blankBridge);
    void ReadyFx2Family();
    VexaSim::SimFx2Bridge* Fx2Bridge() const;

    VexaSim::SimUsbBus& bus_;
    VexaCore::VexaUSBDeviceType type_;
    uint16_t productID_;
    int busId_ = -1;
    std::string problem_;

    // FX2, bus only: the simulated side the plug makes itself.
    std::shared_ptr<VexaSim::SimFx2BootBridge> fx2Bridge_;
    std::shared_ptr<VexaSim::SimFx2Board> fx2Board_;
    std::unique_ptr<VexaSim::SimFx2Controller> fx2Controller_;
    // FX2, opened: the power-up rig.
    std::unique_ptr<Fx2CameraRig> fx2Rig_;
    // The family's start-up, cooler and wheel (after the controller they serve through).
    std::unique_ptr<VexaSim::SimZelkStartup> zelk_;
    std::unique_ptr<VexaSim::SimFx2CoolerModel> cooler_;
    std::unique_ptr<VexaSim::SimFx2WheelModel> wheel_;

    // FX3 and the test camera.
    std::shared_ptr<VexaSim::SimFx3Camera> fx3_;
    std::shared_ptr<VexaSim::SimFx3Bridge> bridge_;
    std::unique_ptr<Fx3CameraRig> fx3Rig_;
    std::unique_ptr<RegistryDevice> testDevice_;
};

}   // namespace VexaTest
