#include "camera/managers/VexaCameraManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/controls/cooling/TemperatureControlEmpty.h"
#include "camera/controls/cooling/TemperatureControlFX3.h"
#include "camera/fx2/VexaCameraBrivo.h"
#include "camera/fx2/VexaCameraSciCam.h"
#include "camera/fx2/VexaCameraSonySci.h"
#include "camera/fx2/VexaCameraVym.h"
#include "camera/fx2/VexaCameraZelk.h"
#include "camera/fx3/VexaCameraE2V.h"
#include "camera/fx3/VexaCameraFX3Blank.h"
#include "camera/fx3/VexaCameraSonyIMX249.h"
#include "camera/fx3/VexaCameraSonyIMX304.h"
#include "camera/fx3/VexaCameraSonyIMX428.h"
#include "camera/fx3/VexaCameraSonyIMX428EC.h"
#include "camera/fx3/VexaCameraSonyIMX455.h"
#include "camera/fx3/VexaCameraTestCamera.h"
#include "camera/fx3/VexaCameraVexaPelda.h"
#include "camera/managers/CorvanHandleGenerator.h"
#include "device/fx3/FX3FPGAPowerUp.h"
#include "device/usb/FX3DebugSettings.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/LibUSBStandard.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "support/camera/SimCameraPlug.h"
#include "support/common/EventRecorder.h"
#include "support/common/RecordingLog.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;
using Model = VexaCameraManager::Model;

// Sets the blank-as-Pelda switch for its lifetime (it is off at load and between tests).
class BlankAsPelda
{
public:
    explicit BlankAsPelda(bool on) { FX3DebugSettings::SetBlankAsVexaPelda.store(on); }
    ~BlankAsPelda() { FX3DebugSettings::SetBlankAsVexaPelda.store(false); }
};

// --- The table

struct ChoiceRow
{
    VexaUSBDeviceType type;
    int productID;
    Model model;
    bool variant;
    uint16_t peldaProductID;   // what a Pelda is built with (0: not a Pelda)
};

TEST(CameraFactoryTableTest, EveryDeviceTypeAndProductIDMapsToItsRowWithTheSwitchOnAndOff)
{
    const ChoiceRow rows[] = {
        {USBDeviceTypeFX3, 0xDFC1, Model::VexaPelda, false, 0xDFC1},
        {USBDeviceTypeFX3, 0xDFC3, Model::VexaPelda, false, 0xDFC3},
        {USBDeviceTypeFX3, 0xDFC6, Model::VexaPelda, false, 0xDFC6},
        {USBDeviceTypeFX3, 0xDFC2, Model::SonyIMX428, false, 0},
        {USBDeviceTypeFX3, 0xDFC4, Model::SonyIMX249, false, 0},
        {USBDeviceTypeFX3, 0xDFC5, Model::SonyIMX304, false, 0},
        {USBDeviceTypeFX3, 0xDFCC, Model::SonyIMX428, true, 0},
        {USBDeviceTypeFX3, 0xDFCB, Model::SonyIMX249, true, 0},
        {USBDeviceTypeFX3, 0xDFC9, Model::SonyIMX304, true, 0},
        {USBDeviceTypeFX3, 0xDFC7, Model::SonyIMX428EC, false, 0},
        {USBDeviceTypeFX3, 0xDFC8, Model::SonyIMX455, false, 0},
        {USBDeviceTypeFX3, 0xDFCA, Model::E2V, false, 0},
        // The FX2 families and the test camera whatever their product ID.
        {USBDeviceTypeVym, 0xDF2A, Model::Vym, false, 0},
        {USBDeviceTypeVym, 0x1234, Model::Vym, false, 0},
        {USBDeviceTypeZelk, 0xDF29, Model::Zelk, false, 0},
        {USBDeviceTypeBrivo, 0xDF2F, Model::Brivo, false, 0},
        {USBDeviceTypeSciCam, 0xDFB7, Model::SciCam, false, 0},
        {USBDeviceTypeSonySci, 0xDFBB, Model::SonySci, false, 0},
        {USBDeviceTypeTestCamera, 0x6666, Model::TestCamera, false, 0},
        {USBDeviceTypeTestCamera, 0xDFC2, Model::TestCamera, false, 0},
        // No camera: the boot loader's identity, one past the camera range, and the types
        // other managers build (or nobody).
        {USBDeviceTypeFX3, 0x00F3, Model::None, false, 0},
        {USBDeviceTypeFX3, 0xDFCD, Model::None, false, 0},
        {static_cast<VexaUSBDeviceType>(0), 0xDFC2, Model::None, false, 0},
        {USBDeviceTypeFlyCapture, 0xDFC2, Model::None, false, 0},
        {USBDeviceTypeUSB1, 0xDF2A, Model::None, false, 0},
        {USBDeviceTypeSkylo, 0xDFC2, Model::None, false, 0},
        {USBDeviceTypeUnknown, 0xDF2A, Model::None, false, 0},
    };
    for (bool blankAsPelda : {false, true}) {
        for (const ChoiceRow& row : rows) {
            SCOPED_TRACE(std::to_string(row.type) + " " + std::to_string(row.productID) +
                         (blankAsPelda ? " switch on" : " switch off"));
            const auto choice = VexaCameraManager::ChoiceFor(row.type, row.productID, blankAsPelda);
            EXPECT_EQ(choice.model, row.model);
            EXPECT_EQ(choice.variant, row.variant);
            if (row.peldaProductID != 0) {
                EXPECT_EQ(choice.productID, row.peldaProductID);
            }
        }
    }
    // The blank bridge: a blank camera, or with the switch the first Pelda model.
    const auto blank = VexaCameraManager::ChoiceFor(USBDeviceTypeFX3, 0xDFC0, false);
    EXPECT_EQ(blank.model, Model::FX3Blank);
    const auto pelda = VexaCameraManager::ChoiceFor(USBDeviceTypeFX3, 0xDFC0, true);
    EXPECT_EQ(pelda.model, Model::VexaPelda);
    EXPECT_EQ(pelda.productID, 0xDFC1);
}

// --- Cameras built through the manager

// What a row shows beyond its class.
enum class Trait
{
    None,
    Description,   // the details' description (the Pelda's tells its product ID)
    HalfSize,   // the details are 960 x 600
    NotStamped,   // an exposure's image carries no signature
    SetupFirst,   // no sensor power-up at start-up: the IMX455 powers up per exposure
};

enum class Cooler
{
    NotChecked,
    Fx3,   // TemperatureControlFX3
    Null,   // TemperatureControlEmpty
    Other,
};

struct BuildRow
{
    const char* name;
    VexaUSBDeviceType type;
    uint16_t productID;   // 0: the FX2 family's usual one
    bool (*isClass)(IVexaCameraEditor*);
    bool blankAsPelda;
    bool coolingOff;   // the manager's cooling switch
    Cooler cooler;
    Trait trait;
    const char* description;
};

template <class T>
bool Is(IVexaCameraEditor* camera)
{
    return dynamic_cast<T*>(camera) != nullptr;
}

Cooler CoolerOf(IVexaCameraEditor* camera)
{
    ITemperatureControl* cooler = camera->GetTemperatureControl();
    if (dynamic_cast<TemperatureControlFX3*>(cooler) != nullptr)
        return Cooler::Fx3;
    if (dynamic_cast<TemperatureControlEmpty*>(cooler) != nullptr)
        return Cooler::Null;
    return Cooler::Other;
}

// The sensor power-up requests (command 2) the simulated camera has received.
int PowerUps(VexaSim::SimFx3Camera& sim)
{
    int ups = 0;
    for (const auto& command : sim.Commands())
        ups += command.code == FX3FPGAPowerUp::PowerUpCommand;
    return ups;
}

// One small exposure through the camera's thread: whether its image carries the signature;
// false with a failure when no image came.
bool ExposureIsSigned(IVexaCameraEditor* camera)
{
    constexpr int Width = 256, Height = 128;
    EXPECT_EQ(camera->GetExposureSettings()->SetSubFrame(0, 0, Width, Height), 0);
    IExposureInfo* info = camera->GetExposureInfo();
    EventRecorder ready(info->ImageReadyChanged());
    EXPECT_TRUE(camera->StartExposure(0.0f));
    // The flag may be cleared at the start (a fire of its own) before it is set at the end.
    for (int fires = 1; fires <= 2 && !info->GetIsImageReady(); ++fires) {
        if (!ready.WaitForCount(fires, 30000))
            break;
    }
    if (!info->GetIsImageReady()) {
        ADD_FAILURE() << "no image";
        return false;
    }
    return VerifyImageSignature(info->GetImageBuffer()->Pixels(), Width, Height);
}

class CameraFactoryTest : public SimBusFixture
{
protected:
    RecordingLog log;
    Platform::ScopedSleepRecorder sleeps;   // the start-ups' and the unplug's waits
};

TEST_F(CameraFactoryTest, EachRowIsBuiltAsItsClassWithItsTraitThroughAddCamera)
{
    // The cooling switch alternates over the Sony rows, so both of its answers are seen.
    const BuildRow rows[] = {
        {"blank", USBDeviceTypeFX3, 0xDFC0, Is<VexaCameraFX3Blank>, false, false, Cooler::Null,
         Trait::None, nullptr},
        {"blank as Pelda", USBDeviceTypeFX3, 0xDFC0, Is<VexaCameraVexaPelda>, true, true,
         Cooler::Fx3, Trait::Description, "Pelda 16"},
        {"Pelda 16", USBDeviceTypeFX3, 0xDFC1, Is<VexaCameraVexaPelda>, false, true, Cooler::Fx3,
         Trait::Description, "Pelda 16"},
        {"Pelda 16 Pro", USBDeviceTypeFX3, 0xDFC3, Is<VexaCameraVexaPelda>, false, true,
         Cooler::Fx3, Trait::Description, "Pelda 16 Pro"},
        {"Pelda OEM", USBDeviceTypeFX3, 0xDFC6, Is<VexaCameraVexaPelda>, false, false, Cooler::Fx3,
         Trait::Description, "Pelda 16 OEM"},
        {"IMX428", USBDeviceTypeFX3, 0xDFC2, Is<VexaCameraSonyIMX428>, false, false, Cooler::Fx3,
         Trait::Description, "Marl 428"},
        {"IMX428 variant", USBDeviceTypeFX3, 0xDFCC, Is<VexaCameraSonyIMX428>, false, true,
         Cooler::Null, Trait::Description, "OEM 428"},
        {"IMX249", USBDeviceTypeFX3, 0xDFC4, Is<VexaCameraSonyIMX249>, false, true, Cooler::Null,
         Trait::None, nullptr},
        {"IMX249 variant", USBDeviceTypeFX3, 0xDFCB, Is<VexaCameraSonyIMX249>, false, false,
         Cooler::Fx3, Trait::HalfSize, nullptr},
        {"IMX304", USBDeviceTypeFX3, 0xDFC5, Is<VexaCameraSonyIMX304>, false, false, Cooler::Fx3,
         Trait::Description, "Marl 304"},
        {"IMX304 variant", USBDeviceTypeFX3, 0xDFC9, Is<VexaCameraSonyIMX304>, false, true,
         Cooler::Null, Trait::Description, "OEM 304"},
        {"IMX428 EC", USBDeviceTypeFX3, 0xDFC7, Is<VexaCameraSonyIMX428EC>, false, true,
         Cooler::Null, Trait::NotStamped, nullptr},
        {"IMX455", USBDeviceTypeFX3, 0xDFC8, Is<VexaCameraSonyIMX455>, false, true, Cooler::Null,
         Trait::SetupFirst, nullptr},
        {"E2V", USBDeviceTypeFX3, 0xDFCA, Is<VexaCameraE2V>, false, true, Cooler::Fx3, Trait::None,
         nullptr},
        {"Vym", USBDeviceTypeVym, 0, Is<VexaCameraVym>, false, true, Cooler::NotChecked,
         Trait::None, nullptr},
        {"Zelk", USBDeviceTypeZelk, 0, Is<VexaCameraZelk>, false, true, Cooler::NotChecked,
         Trait::None, nullptr},
        {"Brivo", USBDeviceTypeBrivo, 0, Is<VexaCameraBrivo>, false, true, Cooler::NotChecked,
         Trait::None, nullptr},
        {"SciCam", USBDeviceTypeSciCam, 0, Is<VexaCameraSciCam>, false, true, Cooler::NotChecked,
         Trait::None, nullptr},
        {"SonySci", USBDeviceTypeSonySci, 0, Is<VexaCameraSonySci>, false, true, Cooler::NotChecked,
         Trait::None, nullptr},
        {"test camera", USBDeviceTypeTestCamera, 0, Is<VexaCameraTestCamera>, false, true,
         Cooler::NotChecked, Trait::None, nullptr},
    };
    for (const BuildRow& row : rows) {
        SCOPED_TRACE(row.name);
        SimCameraPlug plug(bus, row.type, row.productID);
        ASSERT_TRUE(plug.Ready()) << plug.Problem();
        if (row.trait == Trait::NotStamped)
            plug.Fx3()->Stream().SetFreeRunning(true);
        {
            CorvanHandleGenerator generator;
            VexaCameraManager manager(&generator);
            manager.DisableTemperatureControl(row.coolingOff);
            IVexaCameraEditor* camera = nullptr;
            {
                BlankAsPelda blankAsPelda(row.blankAsPelda);
                camera = manager.AddCamera(plug.Device());
            }
            ASSERT_NE(camera, nullptr);
            EXPECT_TRUE(camera->IsInit());
            EXPECT_TRUE(row.isClass(camera));
            EXPECT_EQ(camera->GetDeviceType(), row.type);
            EXPECT_EQ(camera->GetHandle(), reinterpret_cast<void*>(101));   // the first try
            EXPECT_EQ(camera->ConnectionState()->Get(), CORVAN_CONNECTED);
            EXPECT_EQ(manager.NmrCamera(), 1);
            if (row.cooler != Cooler::NotChecked) {
                EXPECT_EQ(CoolerOf(camera), row.cooler);
            }
            IVexaCameraDetails* details = camera->GetCameraDetails();
            switch (row.trait) {
                case Trait::None:
                    break;
                case Trait::Description:
                    EXPECT_STREQ(details->GetDescription(), row.description);
                    break;
                case Trait::HalfSize:
                    EXPECT_EQ(details->GetWidth(), 960);
                    EXPECT_EQ(details->GetHeight(), 600);
                    break;
                case Trait::NotStamped:
                    EXPECT_FALSE(ExposureIsSigned(camera));
                    break;
                case Trait::SetupFirst:
                    EXPECT_EQ(PowerUps(*plug.Fx3()), 0);
                    break;
            }
            // The manager's own device test finds it.
            EXPECT_EQ(manager.FindCamera(plug.Device()), camera);
            EXPECT_TRUE(manager.RemoveDevice(plug.Device()));
            EXPECT_EQ(manager.NmrCamera(), 0);
        }
        plug.ReportLeftovers();
    }
}

struct ListedRow
{
    const char* name;
    VexaUSBDeviceType type;
    uint16_t productID;
    SimCameraPlug::Options options;
    bool (*isClass)(IVexaCameraEditor*);
};

// The plug's other modes: a model behind a blank bridge, booted by the lister (through the
// rig, or by a lister of the test's own over the bare simulated device), and cameras plugged
// on the bus alone, whose device object the system's lister makes.
TEST_F(CameraFactoryTest, CamerasThatTheListerFindsOrBootsAreBuiltAsTheirModels)
{
    const SimCameraPlug::Mode busOnly = SimCameraPlug::Mode::BusOnly;
    const ListedRow rows[] = {
        {"blank bridge, opened",
         USBDeviceTypeFX3,
         0xDFC2,
         {.blankBridge = true},
         Is<VexaCameraSonyIMX428>},
        {"blank bridge, bus only",
         USBDeviceTypeFX3,
         0xDFCA,
         {.mode = busOnly, .blankBridge = true},
         Is<VexaCameraE2V>},
        {"FX3, bus only", USBDeviceTypeFX3, 0xDFC1, {.mode = busOnly}, Is<VexaCameraVexaPelda>},
        {"test camera, bus only",
         USBDeviceTypeTestCamera,
         0,
         {.mode = busOnly},
         Is<VexaCameraTestCamera>},
        {"Vym, bus only", USBDeviceTypeVym, 0, {.mode = busOnly}, Is<VexaCameraVym>},
        {"Brivo, bus only", USBDeviceTypeBrivo, 0, {.mode = busOnly}, Is<VexaCameraBrivo>},
    };
    for (const ListedRow& row : rows) {
        SCOPED_TRACE(row.name);
        SimCameraPlug plug(bus, row.type, row.productID, row.options);
        ASSERT_TRUE(plug.Ready()) << plug.Problem();
        ILibUSBDevice* device = plug.Device();
        ASSERT_EQ(device == nullptr, row.options.mode == busOnly);
        // Bus only: the system's lister makes the device object (one simulated libusb table
        // at a time: an opened plug has its own).
        std::unique_ptr<VexaSim::SimLibUSBFunctions> functions;
        std::unique_ptr<LibUSBStandard> usb;
        FakeDetector detector;
        LibUSBDeviceFilterStandard filter;
        filter.SetAllowTestCamera(true);
        std::unique_ptr<LibUSBDeviceListerWindows> lister;
        if (device == nullptr) {
            functions = std::make_unique<VexaSim::SimLibUSBFunctions>(bus);
            usb = std::make_unique<LibUSBStandard>(functions->Table());
            lister =
                std::make_unique<LibUSBDeviceListerWindows>(&detector, usb.get(), &filter, false);
        }
        // A listing boots a blank bridge; once it has returned, a later one finds the camera.
        for (int listing = 0; listing < 4 && device == nullptr; ++listing) {
            IVexaList<ILibUSBDevice*>* devices = lister->ObtainDevices();
            for (int i = 0; i < devices->Count() && device == nullptr; ++i) {
                if (devices->Get(i)->PID() == plug.ProductID())
                    device = devices->Get(i);
            }
            if (device != nullptr)
                break;
            lister->FreeDevices();
            if (plug.Bridge() != nullptr && plug.Bridge()->AwaitingReturn())
                plug.Bridge()->Return();
            detector.count += 2;
        }
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->IsOpen() || device->Open());
        {
            CorvanHandleGenerator generator;
            VexaCameraManager manager(&generator);
            IVexaCameraEditor* camera = manager.AddCamera(device);
            ASSERT_NE(camera, nullptr);
            EXPECT_TRUE(camera->IsInit());
            EXPECT_TRUE(row.isClass(camera));
            EXPECT_EQ(camera->GetDeviceType(), row.type);
            if (plug.Bridge() != nullptr) {
                EXPECT_EQ(plug.Bridge()->Jumps().size(), 1u);
            }
        }
        if (lister != nullptr)
            lister->FreeDevices();
        plug.ReportLeftovers();
    }
}

TEST_F(CameraFactoryTest, TheOtherSonyModelsPowerTheirSensorAtStartUp)
{
    // The contrast to the IMX455's set-up-first row: the same count is one for the IMX428 EC.
    SimCameraPlug plug(bus, USBDeviceTypeFX3, 0xDFC7);
    ASSERT_TRUE(plug.Ready()) << plug.Problem();
    CorvanHandleGenerator generator;
    VexaCameraManager manager(&generator);
    ASSERT_NE(manager.AddCamera(plug.Device()), nullptr);
    EXPECT_EQ(PowerUps(*plug.Fx3()), 1);
}

TEST_F(CameraFactoryTest, AStartUpThatCannotConfigureTheFPGAGivesNoCameraAfterFiveTries)
{
    SimCameraPlug plug(bus, USBDeviceTypeFX3, 0xDFC2);
    ASSERT_TRUE(plug.Ready()) << plug.Problem();
    plug.Fx3()->Fpga().SetNeverConfigures();
    CorvanHandleGenerator generator;
    VexaCameraManager manager(&generator);
    EXPECT_EQ(manager.AddCamera(plug.Device()), nullptr);
    EXPECT_EQ(manager.NmrCamera(), 0);
    // Every try took a handle of its own (101 to 105) and reset the FPGA for its start-up.
    EXPECT_EQ(generator.GetNext(), reinterpret_cast<void*>(106));
    const size_t tries = VexaCameraManagerBase::CreateTries;
    EXPECT_EQ(plug.Fx3()->Controls(0x31).size(), tries);
    // The listener's answer: five more tries.
    EXPECT_FALSE(manager.AddDevice(plug.Device()));
    EXPECT_EQ(generator.GetNext(), reinterpret_cast<void*>(112));
    EXPECT_EQ(plug.Fx3()->Controls(0x31).size(), 2 * tries);
}

}   // namespace
}   // namespace VexaTest
