/*
 * Drives one FX2 camera family over a simulated USB bus and records what reached the camera. One
 * constructor builds the command objects over the bridge, the other only opens a device from
 * power-up; once set-up succeeds, both attach the observers and clear the traffic. After that the
 * controller's observer and the bus's call hook feed the journal. CommandNames and Frames read the
 * controller's own records, while Steps and Unlocked read the journal, and ClearTraffic empties
 * both sources.
 */
#include "support/camera/Fx2CameraRig.h"

#include <mutex>

#include "device/fx2/CommandSenderFactory.h"
#include "device/fx2/DeviceReaderFactory.h"
#include "device/fx2/ParModeInitDataType.h"
#include "support/common/HexText.h"

namespace VexaTest {

using VexaCore::ParModeInitDataType;
using VexaCore::VexaCameraType;
using VexaSim::SimFx2CameraCommand;
using VexaSim::SimFx2Family;

SimFx2Family Fx2CameraRig::FamilyOf(VexaCameraType type)
{
    switch (type) {
        case VexaCameraType::CameraTypeZelk:
            return SimFx2Family::Zelk;
        case VexaCameraType::CameraTypeBrivo:
            return SimFx2Family::Brivo;
        case VexaCameraType::CameraTypeSciCam:
            return SimFx2Family::SciCam;
        case VexaCameraType::CameraTypeSonySci:
            return SimFx2Family::SonySci;
        default:
            return SimFx2Family::Vym;
    }
}

uint16_t Fx2CameraRig::ProductID(VexaCameraType type)
{
    switch (FamilyOf(type)) {
        case SimFx2Family::SciCam:
            return 0xDFB7;
        case SimFx2Family::SonySci:
            return 0xDFBB;
        // Vym, Zelk and Brivo all end here, so the product ID does not tell these three apart.
        default:
            return 0xDF2A;
    }
}

void Fx2CameraRig::MakeController(VexaSim::SimFx2Board& board, VexaSim::SimFx2Bridge* bridge)
{
    controller_ = std::make_unique<VexaSim::SimFx2Controller>(board, FamilyOf(type_),
                                                              bridge->ViolationSink());
}

Fx2CameraRig::Fx2CameraRig(VexaSim::SimUsbBus& bus, VexaCameraType type, FromPowerUp powerUp)
    : bus_(bus), type_(type)
{
    const uint16_t productID = powerUp.productID != 0 ? powerUp.productID : ProductID(type);
    powerUp_ = std::make_unique<Fx2PowerUpDevice>(bus_, productID);
    // The controller is made before readiness is checked, because Leftovers uses it even on a rig
    // that failed to start.
    MakeController(*powerUp_->board, powerUp_->bridge.get());
    if (!powerUp_->Ready()) {
        Fail(powerUp_->Problem());
        return;
    }
    Observe();
    ClearTraffic();
}

VexaSim::SimFx2Bridge& Fx2CameraRig::Bridge() const
{
    // Each constructor fills exactly one of powerUp_ and usb_, so a null powerUp_ means that usb_
    // is set; Board and Device choose in the same way.
    return powerUp_ != nullptr ? *powerUp_->bridge : *usb_->bridge;
}

VexaSim::SimFx2Board& Fx2CameraRig::Board() const
{
    return powerUp_ != nullptr ? *powerUp_->board : *usb_->board;
}

VexaCore::ILibUSBDevice* Fx2CameraRig::Device() const
{
    return powerUp_ != nullptr ? powerUp_->Device() : usb_->Device();
}

Fx2CameraRig::Fx2CameraRig(VexaSim::SimUsbBus& bus, VexaCameraType type) : bus_(bus), type_(type)
{
    usb_ = std::make_unique<SimFx2Rig>(bus_);
    MakeController(*usb_->board, usb_->bridge.get());
    if (!usb_->Ready()) {
        Fail(usb_->Problem());
        return;
    }

    // The build order is fixed by the raw pointers handed on: the sender points into devices, the
    // reader at the sender and the parallel device, and the command device at both sender and
    // reader.
    devices = std::make_unique<Fx2Devices>(usb_->Device());
    sender.reset(VexaCore::CommandSenderFactory::Create(&usbError, &devices->i2c, &devices->par,
                                                        &devices->fx2, type));
    reader.reset(
        VexaCore::DeviceReaderFactory::Create(type, sender.get(), &usbError, &devices->par));
    commands = std::make_unique<VexaCore::CommandDevice>(sender.get(), reader.get());
    // ReadyDevices has already stored the problem when it returns false. The rig then has its
    // device objects but no observers, so its journal receives no traffic.
    if (!ReadyDevices())
        return;
    Observe();
    ClearTraffic();
}

void Fx2CameraRig::Observe()
{
    // The command is journaled before the hook runs, so whatever a test's hook records comes after
    // the command that triggered it.
    controller_->SetObserver([this](const SimFx2CameraCommand& command) {
        journal.Record("Camera", VexaSim::SimFx2Controller::Name(command.transport),
                       {command.command, command.place}, command.frame);
        if (hook_)
            hook_(command);
    });
    bus_.SetCallHook([this](const VexaSim::SimCall& call) {
        if (call.kind == VexaSim::SimCallKind::BulkTransfer)
            journal.Record("Bus", "Transfer", {call.endpoint});
    });
}

Fx2CameraRig::~Fx2CameraRig()
{
    // Both callbacks capture this, and the bus outlives the rig, so they are detached before any
    // member they use is destroyed.
    bus_.SetCallHook(nullptr);
    if (controller_ != nullptr)
        controller_->SetObserver(nullptr);
    // The resets undo the build in reverse: users go before the objects they point to, and the
    // simulated controller and devices go last, while the bridge and board are no longer needed by
    // the objects above them.
    commands.reset();
    reader.reset();
    sender.reset();
    devices.reset();
    controller_.reset();
    usb_.reset();
    powerUp_.reset();
}

bool Fx2CameraRig::Fail(const std::string& problem)
{
    // A non-empty problem_ is what makes Ready false, so the text must not be empty. The constant
    // false result lets a caller store the reason and leave in one statement.
    problem_ = problem;
    return false;
}

bool Fx2CameraRig::ReadyDevices()
{
    VexaCore::ParDevice& par = devices->par;
    VexaCore::SPIDevice& spi = devices->spi;
    // Within a case the calls run from left to right and stop at the first failure, so the written
    // order is the order the devices are set up in. SciCam readies SPI first and makes no par.Init
    // call.
    switch (FamilyOf(type_)) {
        case SimFx2Family::Vym:
            if (!par.Init(1) || !par.InitUsingArray(ParModeInitDataType::Init))
                return Fail("the Vym parallel bus did not start");
            break;
        case SimFx2Family::Zelk:
            if (!par.Init(9))
                return Fail("the Zelk parallel bus did not start");
            break;
        case SimFx2Family::Brivo:
            if (!par.Init(1) || !par.InitUsingArray(ParModeInitDataType::InitQSlow) ||
                !spi.Init(false, 1, 0))
                return Fail("the Brivo devices did not start");
            break;
        case SimFx2Family::SciCam:
            if (!spi.Init(false, 2, 0) || !par.InitUsingArray(ParModeInitDataType::InitQSlow))
                return Fail("the SciCam devices did not start");
            break;
        case SimFx2Family::SonySci:
            if (!par.Init(1) || !par.InitUsingArray(ParModeInitDataType::InitQSlow) ||
                !spi.Init(false, 2, 1))
                return Fail("the SonySci devices did not start");
            break;
    }
    return true;
}

void Fx2CameraRig::ClearTraffic()
{
    // The bridge, board, bus, controller and journal each keep their own record, so they are
    // cleared together; otherwise Steps and CommandNames, for example, would cover different
    // stretches of traffic.
    Bridge().ClearCommands();
    Board().RestartCommandCount();
    bus_.ClearTrace();
    controller_->ClearCommands();
    journal.Clear();
}

std::vector<std::string> Fx2CameraRig::Leftovers() const
{
    // The USB side reports first and the controller's entries are appended, so one list covers
    // both kinds of device.
    std::vector<std::string> left = powerUp_ != nullptr ? powerUp_->Leftovers() : usb_->Leftovers();
    for (const std::string& more : controller_->Leftovers())
        left.push_back(more);
    return left;
}

// An empty function switches the hook off, since the observer tests it before calling.
void Fx2CameraRig::OnCommand(std::function<void(const SimFx2CameraCommand&)> hook)
{
    // The observer reads the hook under the board's lock, so it is swapped under it too.
    Board().Locked([&] { hook_ = std::move(hook); });
}

std::vector<std::string> Fx2CameraRig::CommandNames() const
{
    std::vector<std::string> names;
    for (const SimFx2CameraCommand& command : controller_->Commands()) {
        char name[32];
        // A negative command marks a frame without a command number and is named "raw". Kv numbers
        // print in decimal and the rest as at least two hex digits, so command 10 reads "Kv 10" on
        // Kv but "I2C 0A" on I2C.
        if (command.command < 0)
            std::snprintf(name, sizeof name, "%s raw",
                          VexaSim::SimFx2Controller::Name(command.transport));
        else if (command.transport == VexaSim::SimFx2Transport::Kv)
            std::snprintf(name, sizeof name, "Kv %d", command.command);
        else
            std::snprintf(name, sizeof name, "%s %02X",
                          VexaSim::SimFx2Controller::Name(command.transport), command.command);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> Fx2CameraRig::Frames() const
{
    std::vector<std::string> frames;
    for (const SimFx2CameraCommand& command : controller_->Commands())
        frames.push_back(SpacedHex(command.frame));
    return frames;
}

std::vector<std::string> Fx2CameraRig::Steps() const
{
    std::vector<std::string> steps;
    for (const JournalEntry& entry : journal.Entries()) {
        // The tests run from specific to general: camera frames, then sleeps, then everything else
        // except bus transfers. A camera entry with op "SPI" and the bytes 53 01 therefore becomes
        // "SPI 53 01", and a sleep whose first integer is 20 becomes "Sleep 20".
        if (entry.fake == "Camera")
            steps.push_back(entry.op + " " + SpacedHex(entry.bytes));
        else if (entry.op == "Sleep")
            steps.push_back("Sleep " + std::to_string(entry.ints.at(0)));
        else if (entry.fake != "Bus")
            steps.push_back(entry.op);
    }
    return steps;
}

std::vector<std::string> Fx2CameraRig::Unlocked() const
{
    std::vector<std::string> unlocked;
    for (const JournalEntry& entry : journal.Entries())
        if (!entry.ioHeld)
            unlocked.push_back(entry.Describe());
    return unlocked;
}

}   // namespace VexaTest
