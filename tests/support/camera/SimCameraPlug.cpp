/*
 * Puts a simulated camera on a USB bus and readies what its start-up will read. The constructor
 * sends the type down the FX3 or the FX2 path, and each path either lets a rig or registry device
 * own the opened camera or plugs simulators that the plug keeps itself. Failures on the way,
 * thrown or reported, end as the text behind Ready() and Problem(). The accessors hide which side
 * owns the parts, so ReadyFx2Family and the tests work alike in both modes. Teardown frees the
 * device objects and models before the controller and board they refer to.
 */
#include "support/camera/SimCameraPlug.h"

#include <stdexcept>

#include <libusb.h>

#include "device/VexaCameraType.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "device/usb/VexaUSBVendorID.h"
#include "sim/usb/SimBrivoEeprom.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2Ports.h"
#include "sim/usb/SimFx2WheelModel.h"
#include "sim/usb/SimFx3CameraModel.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimZelkStartup.h"
#include "support/camera/Fx2CameraRig.h"
#include "support/camera/Fx3CameraRig.h"

namespace VexaTest {

using namespace VexaCore;

namespace {

// The camera family of an FX2 device type (the part factories number the families apart).
bool Fx2CameraType(VexaUSBDeviceType type, VexaCameraType* family)
{
    // On false, family is left unwritten, so callers must test the result before they read it.
    switch (type) {
        case USBDeviceTypeVym:
            *family = VexaCameraType::CameraTypeVym;
            return true;
        case USBDeviceTypeZelk:
            *family = VexaCameraType::CameraTypeZelk;
            return true;
        case USBDeviceTypeBrivo:
            *family = VexaCameraType::CameraTypeBrivo;
            return true;
        case USBDeviceTypeSciCam:
            *family = VexaCameraType::CameraTypeSciCam;
            return true;
        case USBDeviceTypeSonySci:
            *family = VexaCameraType::CameraTypeSonySci;
            return true;
        default:
            return false;
    }
}

// What the start-ups read from the board before anything else answers: the identity the
// Vym-line cameras check, a SciCam's data-ready pin (port 0 pin 1), a Brivo's settled pin
// (port 0 pin 6) and its EEPROM block.
constexpr uint8_t SciCamDataReadyPin = 0x02;
// Both pin constants are bit masks, not pin numbers: 0x02 is 1 << 1 and 0x40 is 1 << 6.
constexpr uint8_t BrivoSettledPin = 0x40;

}   // namespace

// The device object the registry hands a camera manager for a device of the model table, made
// by the system's libusb layer over the bus and opened; the test camera allowed.
class RegistryDevice
{
public:
    RegistryDevice(VexaSim::SimUsbBus& bus, int busId) : functions_(bus), usb_(functions_.Table())
    {
        if (!usb_.Init(&context_))
            throw std::runtime_error("the simulated bus gave no context");
        libusb_device** list = nullptr;
        usb_.GetDeviceList(context_, &list);
        libusb_device* pointer = bus.DevicePointer(busId, context_);
        libusb_device_descriptor descriptor{};
        // A bus number without a device gives a null pointer; the descriptor is then not asked
        // for, and the filter below is not consulted, so the constructor ends in the model table
        // error.
        const bool described = pointer != nullptr && usb_.GetDeviceDescriptor(pointer, &descriptor);
        char name[100] = {};
        VexaUSBDeviceType type = USBDeviceTypeUnknown;
        LibUSBDeviceFilterStandard filter;
        filter.SetAllowTestCamera(true);
        const bool allowed =
            described && filter.IsAllowed(descriptor.idVendor, descriptor.idProduct, name, &type);
        if (allowed)
            device_ =
                std::make_unique<LibUSBDeviceStandard>(&usb_, pointer, descriptor, name, type);
        // The list is freed only after the device object has been built from the pointer. The 1
        // asks libusb to drop the reference the list holds on each device as well.
        usb_.FreeDeviceList(list, 1);
        if (device_ == nullptr)
            throw std::runtime_error("the model table does not know the plugged camera");
        if (!device_->Open())
            throw std::runtime_error("the plugged camera did not open");
    }
    ~RegistryDevice()
    {
        // The device object works through usb_, so it is closed and freed first; then the libusb
        // layer shuts down, and the context goes last.
        if (device_ != nullptr) {
            device_->Shutdown();
            device_.reset();
        }
        usb_.Shutdown();
        usb_.Exit(context_);
    }
    ILibUSBDevice* Device() const { return device_.get(); }

private:
    // Must stay declared before usb_, which is built on its table: members are destroyed in
    // reverse order, so the table outlives its user.
    VexaSim::SimLibUSBFunctions functions_;
    LibUSBStandard usb_;
    libusb_context* context_ = nullptr;
    std::unique_ptr<LibUSBDeviceStandard> device_;
};

uint16_t SimCameraPlug::UsualProductID(VexaUSBDeviceType type)
{
    switch (type) {
        case USBDeviceTypeZelk:
            return 0xDF29;
        case USBDeviceTypeBrivo:
            return 0xDF2F;
        case USBDeviceTypeTestCamera:
            return LibUSBDeviceFilterStandard::TestCameraProductID;
        // Vym, SciCam and SonySci take their ID from the rig. An FX3 type matches no FX2 family
        // and yields 0, so for it the caller has to name a model.
        default: {
            VexaCameraType family;
            return Fx2CameraType(type, &family) ? Fx2CameraRig::ProductID(family) : 0;
        }
    }
}

SimCameraPlug::SimCameraPlug(VexaSim::SimUsbBus& bus, VexaUSBDeviceType type, uint16_t productID,
                             Options options)
    : bus_(bus), type_(type), productID_(productID != 0 ? productID : UsualProductID(type))
{
    const bool opened = options.mode == Mode::Opened;
    // The rigs and RegistryDevice may throw. Catching here lets construction finish, so the
    // destructor still runs over whatever was already made and the test can read the reason. A
    // blank bridge asked for with the test camera is ignored.
    try {
        if (type == USBDeviceTypeFX3 || type == USBDeviceTypeTestCamera)
            PlugFx3(opened, options.blankBridge && type == USBDeviceTypeFX3);
        else
            PlugFx2(opened);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

SimCameraPlug::~SimCameraPlug()
{
    // Each reset drops a user before what it uses: the wheel, cooler and Zelk models hold on to
    // the controller and board, which belong either to the rig or to the plug itself.
    testDevice_.reset();
    fx3Rig_.reset();
    if (bridge_ != nullptr)
        bridge_->CancelReturn();
    wheel_.reset();
    cooler_.reset();
    zelk_.reset();
    fx2Rig_.reset();
    fx2Controller_.reset();
}

bool SimCameraPlug::Fail(const std::string& problem)
{
    problem_ = problem;
    return false;
}

void SimCameraPlug::PlugFx2(bool opened)
{
    VexaCameraType family;
    if (!Fx2CameraType(type_, &family)) {
        Fail("the camera factory builds nothing that this plug can simulate for the type");
        return;
    }
    if (opened) {
        fx2Rig_ =
            std::make_unique<Fx2CameraRig>(bus_, family, Fx2CameraRig::FromPowerUp{productID_});
        // A rig that is not ready stays owned but gets no models, and busId_ remains -1.
        if (!fx2Rig_->Ready()) {
            Fail(fx2Rig_->Problem());
            return;
        }
        busId_ = fx2Rig_->PowerUp()->BusId();
    } else {
        // The power-up device's simulated side alone: a strict boot bridge with every function
        // on its board, and the family's controller behind it.
        fx2Bridge_ =
            std::make_shared<VexaSim::SimFx2BootBridge>(VexaUSBVendorID, productID_, false);
        // The board, the controller and later the cooler and wheel models share the bridge's sink,
        // so a violation seen by one of them is reported in the same place.
        auto sink = fx2Bridge_->ViolationSink();
        fx2Board_ = std::make_shared<VexaSim::SimFx2Board>(sink);
        fx2Bridge_->SetFunctions(fx2Board_);
        fx2Bridge_->SetStrict(true);
        fx2Controller_ = std::make_unique<VexaSim::SimFx2Controller>(
            *fx2Board_, Fx2CameraRig::FamilyOf(family), sink);
        busId_ = bus_.Plug(fx2Bridge_);
    }
    ReadyFx2Family();
}

void SimCameraPlug::ReadyFx2Family()
{
    // Reached only after PlugFx2 succeeded, so the three accessors are non-null here, whether they
    // answer from the rig or from the plug's own parts.
    VexaSim::SimFx2Bridge* bridge = Fx2Bridge();
    auto sink = bridge->ViolationSink();
    VexaSim::SimFx2Controller& controller = *Fx2Controller();
    VexaSim::SimFx2Board& board = *Fx2Board();
    switch (type_) {
        case USBDeviceTypeZelk:
            zelk_ = std::make_unique<VexaSim::SimZelkStartup>(board, controller);
            break;
        case USBDeviceTypeBrivo:
            board.WithPorts(
                [](VexaSim::SimFx2Ports& ports) { ports.SetInputs(0, BrivoSettledPin); });
            board.WithI2C([](VexaSim::SimFx2I2C& i2c) { VexaSim::SimBrivoEeprom().SeedInto(i2c); });
            return;   // the Brivo reads its cooler and wheel through its own models' tests only
        default:
            // The identity (1, 0, 0, 0) the Vym-line start-up reads from the EEPROM.
            board.WithI2C([](VexaSim::SimFx2I2C& i2c) {
                // The identity bytes are not contiguous: they sit at offsets 5, 6, 8 and 9, and
                // offset 7 is left as it was.
                i2c.Eeprom()[5] = 1;
                i2c.Eeprom()[6] = 0;
                i2c.Eeprom()[8] = 0;
                i2c.Eeprom()[9] = 0;
            });
            // A SciCam needs the pin in addition to the identity above, which is why it is handled
            // inside the default case.
            if (type_ == USBDeviceTypeSciCam)
                board.WithPorts(
                    [](VexaSim::SimFx2Ports& ports) { ports.SetInputs(0, SciCamDataReadyPin); });
            break;
    }
    // Reached by every family but the Brivo, whose cooler_ and wheel_ stay null.
    cooler_ = std::make_unique<VexaSim::SimFx2CoolerModel>(controller, board, sink);
    wheel_ = std::make_unique<VexaSim::SimFx2WheelModel>(controller, board, sink);
}

void SimCameraPlug::PlugFx3(bool opened, bool blankBridge)
{
    // If RegistryDevice throws, the model is already plugged and busId_ set, though the plug is
    // not Ready().
    if (type_ == USBDeviceTypeTestCamera) {
        fx3_ = VexaSim::SimFx3CameraModel::ForTestCamera();
        busId_ = bus_.Plug(fx3_);
        if (opened)
            testDevice_ = std::make_unique<RegistryDevice>(bus_, busId_);
        return;
    }
    if (opened) {
        // The rig plugs and opens the model (booting the blank bridge through its own lister);
        // its Build is never used: the camera is the manager's.
        if (blankBridge)
            fx3Rig_ =
                std::make_unique<Fx3CameraRig>(bus_, productID_, Fx3CameraRig::FromBootLoader{});
        else
            fx3Rig_ = std::make_unique<Fx3CameraRig>(bus_, productID_);
        return;
    }
    fx3_ = VexaSim::SimFx3CameraModel::ForModel(productID_);
    if (!blankBridge) {
        busId_ = bus_.Plug(fx3_);
        return;
    }
    bridge_ = std::make_shared<VexaSim::SimFx3Bridge>(VexaUSBVendorID, 0xDFC0, false);
    // The bridge is given its return rule and the model that replaces it before it is plugged, so
    // a lister cannot boot it half configured.
    bridge_->ReturnOnRelease();
    bridge_->SetPostBootCamera(fx3_);
    // This is the number of the bridge; the model behind it has not been plugged by this code.
    busId_ = bus_.Plug(bridge_);
}

ILibUSBDevice* SimCameraPlug::Device() const
{
    if (fx2Rig_ != nullptr)
        return fx2Rig_->Device();
    if (fx3Rig_ != nullptr)
        return &fx3Rig_->Device();
    if (testDevice_ != nullptr)
        return testDevice_->Device();
    // Bus-only plugs end here, as does an opened plug whose rig or registry device threw while it
    // was being built.
    return nullptr;
}

VexaSim::SimFx3Camera* SimCameraPlug::Fx3() const
{
    // For a bus-only blank bridge this is already the model that will appear after the boot, so a
    // test can set it up beforehand.
    return fx3Rig_ != nullptr ? &fx3Rig_->Sim() : fx3_.get();
}

VexaSim::SimFx3Bridge* SimCameraPlug::Bridge() const
{
    return fx3Rig_ != nullptr ? fx3Rig_->Bridge() : bridge_.get();
}

VexaSim::SimFx2Controller* SimCameraPlug::Fx2Controller() const
{
    return fx2Rig_ != nullptr ? &fx2Rig_->Controller() : fx2Controller_.get();
}

VexaSim::SimFx2Board* SimCameraPlug::Fx2Board() const
{
    return fx2Rig_ != nullptr ? &fx2Rig_->Board() : fx2Board_.get();
}

VexaSim::SimFx2Bridge* SimCameraPlug::Fx2Bridge() const
{
    return fx2Rig_ != nullptr ? &fx2Rig_->Bridge() : fx2Bridge_.get();
}

std::vector<std::string> SimCameraPlug::Leftovers() const
{
    // An opened FX2 plug leaves the whole answer to its rig. Otherwise the board, the bridge and
    // the controller are asked in turn; 3 queued bytes, for example, add "3 reply bytes left
    // unread". FX3 types have none of these parts and give an empty list.
    if (fx2Rig_ != nullptr)
        return fx2Rig_->Leftovers();
    std::vector<std::string> left;
    if (fx2Board_ != nullptr)
        left = fx2Board_->Leftovers();
    if (fx2Bridge_ != nullptr) {
        if (int bytes = fx2Bridge_->QueuedReplyBytes(); bytes > 0)
            left.push_back(std::to_string(bytes) + " reply bytes left unread");
    }
    if (fx2Controller_ != nullptr) {
        for (const std::string& more : fx2Controller_->Leftovers())
            left.push_back(more);
    }
    return left;
}

void SimCameraPlug::ReportLeftovers()
{
    // The plug's destructor does not do this, so a test has to call it while the plug is alive.
    for (const std::string& left : Leftovers())
        bus_.AddViolation("FX2 camera", left);
}

}   // namespace VexaTest
