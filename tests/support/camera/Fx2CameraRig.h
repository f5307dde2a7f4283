#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/VexaCameraDetails.h"
#include "device/VexaCameraType.h"
#include "device/fx2/BrivoConfig.h"
#include "device/fx2/CommandDevice.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/IDeviceReader.h"
#include "sim/usb/SimFx2BootBridge.h"
#include "sim/usb/SimFx2Controller.h"
#include "sim/usb/SimUsbBus.h"
#include "support/camera/Fx2PowerUpDevice.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/usb/Fx2Devices.h"
#include "support/usb/ScriptedUSBError.h"
#include "support/usb/SimFx2Rig.h"

namespace VexaTest {

// The test rig of one FX2 camera of a chosen family: a SimFx2Rig (the system's libusb layer
// over a strict simulated bridge) with a SimFx2Controller of the family behind the bridge, and
// over them the system's real objects as the family's camera wires them: the bridge devices
// (Fx2Devices), a BrivoConfig, the family's command sender and reader from the two factories
// with a CommandDevice over them, a ScriptedUSBError that refuses every recovery unless told
// otherwise, a FakeCameraIO as the camera's I/O lock and a VexaCameraDetails.
//
// The constructor readies the devices as the family's camera constructor does (Vym: parallel
// Init(1), InitUsingArray(0); Zelk: Init(9); Brivo: Init(1), InitUsingArray(2), SPI
// Init(false, 1, 0); SciCam: SPI Init(false, 2, 0), InitUsingArray(2); SonySci: Init(1),
// InitUsingArray(2), SPI Init(false, 2, 1)) and then forgets that traffic.
//
// The journal (bound to io) receives, in order: every bulk transfer the system makes ("Bus",
// op "Transfer", ints {endpoint}), every camera command the controller decodes ("Camera", op
// the transport's name "I2C", "Parallel", "SPI" or "Kv", ints {command, place}, bytes the
// frame), and the sleeps of a thread that called journal.CaptureSleeps(). Each entry tells
// whether io was held. The rig owns the bus's call hook while it lives.
//
// Growing it: a part under test is built by the test over these members (a control takes
// &details, &io and the devices it speaks through). Later rigs for exposure controls and
// cameras add members here in the order the camera builds them; command models belong in the
// controller, not here.
//
// Borrows the bus, which must outlive the rig. Destroy the rig before the bus's teardown
// checks run (Fx2CameraFixture does).
//
// From power-up (a camera under test): the device is an Fx2PowerUpDevice of the family's
// product ID (a strict boot bridge, firmware not running, only opened, as the registry leaves
// it), with the controller behind it and the same journal; the rig makes none of the system's
// objects (devices, sender, reader and commands stay null): the camera builds its own.
class Fx2CameraRig
{
public:
    struct FromPowerUp
    {
        uint16_t productID = 0;   // 0: the family's usual one (ProductID)
    };

    Fx2CameraRig(VexaSim::SimUsbBus& bus, VexaCore::VexaCameraType type);
    Fx2CameraRig(VexaSim::SimUsbBus& bus, VexaCore::VexaCameraType type, FromPowerUp powerUp);
    ~Fx2CameraRig();
    Fx2CameraRig(const Fx2CameraRig&) = delete;
    Fx2CameraRig& operator=(const Fx2CameraRig&) = delete;

    // The controller's family for a camera type; unlisted types are Vym, as for the factories.
    static VexaSim::SimFx2Family FamilyOf(VexaCore::VexaCameraType type);
    // The product ID of a family's camera: Vym 0xDF2A, SciCam 0xDFB7, SonySci 0xDFBB.
    static uint16_t ProductID(VexaCore::VexaCameraType type);

    // False (with the reason in Problem) when the device or its set-up failed.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    VexaCore::VexaCameraType Type() const { return type_; }

    VexaSim::SimFx2Bridge& Bridge() const;
    VexaSim::SimFx2Board& Board() const;
    VexaSim::SimFx2Controller& Controller() const { return *controller_; }
    VexaCore::ILibUSBDevice* Device() const;
    // From power-up only (null otherwise).
    Fx2PowerUpDevice* PowerUp() const { return powerUp_.get(); }

    // Forgets the bridge's commands, the bus trace, the controller's records and the journal,
    // and restarts the board's count, so that places start at 0 again.
    void ClearTraffic();
    // What the bridge and the camera hold that nobody collected.
    std::vector<std::string> Leftovers() const;
    // Called for every camera command after it was journaled, on the transferring thread.
    void OnCommand(std::function<void(const VexaSim::SimFx2CameraCommand&)> hook);

    // The camera's commands as "I2C 06", "SPI 53", "SPI raw", "Kv 2", ...; and their frames.
    std::vector<std::string> CommandNames() const;
    std::vector<std::string> Frames() const;
    // What the camera saw, in the journal's order: each camera command as "<transport>
    // <frame>" ("I2C 56 79 6D 18"), each captured sleep as "Sleep <ms>", any other journaled
    // call (a test double's) as its op. Bridge transfers are left out.
    std::vector<std::string> Steps() const;
    // The journal entries (transfers, commands, sleeps, doubles) made without the I/O lock.
    std::vector<std::string> Unlocked() const;

    FakeCameraIO io;
    CallJournal journal{&io};
    VexaCore::VexaCameraDetails details;
    ScriptedUSBError usbError;
    VexaCore::BrivoConfig brivo;

private:
    bool Fail(const std::string& problem);
    bool ReadyDevices();
    void MakeController(VexaSim::SimFx2Board& board, VexaSim::SimFx2Bridge* bridge);
    void Observe();

    VexaSim::SimUsbBus& bus_;
    VexaCore::VexaCameraType type_;
    std::unique_ptr<SimFx2Rig> usb_;
    std::unique_ptr<Fx2PowerUpDevice> powerUp_;
    std::unique_ptr<VexaSim::SimFx2Controller> controller_;
    std::function<void(const VexaSim::SimFx2CameraCommand&)> hook_;
    std::string problem_;

public:
    // The system's objects, in the order a camera builds them (declared after the simulated
    // side, so they go first).
    std::unique_ptr<Fx2Devices> devices;
    std::unique_ptr<VexaCore::ICommandSender> sender;
    std::unique_ptr<VexaCore::IDeviceReader> reader;
    std::unique_ptr<VexaCore::CommandDevice> commands;
};

}   // namespace VexaTest
