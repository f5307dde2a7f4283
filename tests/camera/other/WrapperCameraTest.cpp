#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "camera/VexaCameraDetails.h"
#include "camera/control/VexaCameraControlSkylo.h"
#include "camera/control/VexaCameraControlUSB1.h"
#include "camera/controls/cooling/TemperatureControlSkylo.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/gpio/GPIOControlSkylo.h"
#include "camera/controls/gpio/GPIOControlUSB1.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/guiding/GuidingControlSkylo.h"
#include "camera/controls/guiding/GuidingControlUSB1.h"
#include "camera/options/CameraSpecificOptionsSkylo.h"
#include "camera/other/VexaCameraSkylo.h"
#include "camera/other/VexaCameraUSB1.h"
#include "exposure/records/ExposureSettings.h"
#include "exposure/threads/ExposureThreadSkylo.h"
#include "exposure/threads/ExposureThreadUSB1.h"
#include "support/common/Eventually.h"
#include "support/legacy/FakeUSB1Device.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/remote/FakeSkyloDevice.h"
#include "support/remote/MockSkyloWrapper.h"

namespace VexaTest {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// The texts go in as raw bytes without a terminator of their own, so a description as long as its
// field or longer leaves that field unterminated. The fixed values of protocol, size and pixel
// size are the ones the tests compare against.
CORVANPROPERTIES Record(int flags, const std::string& description = "Camera A")
{
    CORVANPROPERTIES record;
    // Clearing comes first because it supplies the zero bytes that end the shorter texts, and
    // zeroes any field not set below.
    std::memset(&record, 0, sizeof(record));
    record.Protocol = 3;
    record.Width = 1024;
    record.Height = 768;
    record.PixelWidth = 5.4f;
    record.PixelHeight = 6.5f;
    record.Flags = flags;
    // The smaller of the two sizes bounds the copy, so an overlong description is cut at the end
    // of the field and does not run into the next one.
    std::memcpy(record.Description, description.data(),
                std::min(description.size(), sizeof(record.Description)));
    // Five bytes are the letters alone; the zero after them comes from the memset.
    std::memcpy(record.Manufacturer, "Maker", 5);
    return record;
}

// --- The legacy camera over FakeUSB1Wrapper

class VexaCameraUSB1Test : public ::testing::Test
{
protected:
    VexaCameraUSB1Test()
    {
        // Init has to run before a handle is asked for. The handle of entry 0 is stored in the
        // device before a test calls Make, because the camera is expected to report and pass on
        // exactly this handle.
        wrapper.Init();
        device.handle = wrapper.HandleOf(0);
    }
    // Construction already makes the wrapper calls, so a test pushes its answers before calling
    // this. The camera works on the fixture's device and wrapper by pointer, and as a local of the
    // test it is gone before they are.
    std::unique_ptr<VexaCore::VexaCameraUSB1> Make()
    {
        return std::make_unique<VexaCore::VexaCameraUSB1>(&device, &wrapper);
    }

    FakeUSB1Wrapper wrapper;
    FakeUSB1Device device;
};

// With flags 0x60 both the guiding and the GPIO control are the USB1 classes; with 0x04 or 0 both
// are the Empty ones, and 0x04 alone turns CanPreview on.
TEST_F(VexaCameraUSB1Test, TheRecordFillsTheDetailsAndChoosesTheParts)
{
    struct Row
    {
        const char* name;
        int flags;
        std::string description;
        // True when guiding and GPIO should be the USB1 classes, false when both should be the
        // Empty ones.
        bool forwarding;
        bool canPreview;
        std::string expectedDescription;
    };
    // Forty characters without a terminator: the details must return exactly these and not read on
    // into the bytes of the next field.
    const std::string forty(40, 'D');
    const std::vector<Row> rows = {
        {"guide port and GPIO", 0x60, "Camera A", true, false, "Camera A"},
        {"preview only", 0x04, "Camera A", false, true, "Camera A"},
        {"an unterminated description", 0, forty + "", false, false, forty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row queues one record for the one camera it builds.
        wrapper.PushProperties(Record(row.flags, row.description));
        auto camera = Make();
        ASSERT_TRUE(camera->IsInit());
        VexaCore::IVexaCameraDetails* details = camera->GetCameraDetails();
        EXPECT_EQ(details->GetProtocol(), 3);
        EXPECT_EQ(details->GetWidth(), 1024);
        EXPECT_EQ(details->GetHeight(), 768);
        EXPECT_FLOAT_EQ(details->GetXPixelSize(), 5.4f);
        EXPECT_FLOAT_EQ(details->GetYPixelSize(), 6.5f);
        EXPECT_EQ(std::string(details->GetDescription()), row.expectedDescription);
        EXPECT_EQ(std::string(details->GetManufacturer()), "Maker");
        EXPECT_EQ(details->CanPreview(), row.canPreview);
        // Expected false even in the 0x60 row, where the USB1 controls are chosen. The details do
        // not mirror that choice, so code that needs to know has to look at the control itself.
        EXPECT_FALSE(details->HasGuidePort());
        EXPECT_FALSE(details->HasGPIO());
        EXPECT_EQ(dynamic_cast<VexaCore::GuidingControlUSB1*>(camera->GetGuidingControl()) !=
                      nullptr,
                  row.forwarding);
        EXPECT_EQ(dynamic_cast<VexaCore::GPIOControlUSB1*>(camera->GetGPIOControl()) != nullptr,
                  row.forwarding);
        // Not being the USB1 class could also mean a null pointer, so these rows check for the
        // Empty class explicitly.
        if (!row.forwarding) {
            EXPECT_NE(dynamic_cast<VexaCore::GuidingControlEmpty*>(camera->GetGuidingControl()),
                      nullptr);
            EXPECT_NE(dynamic_cast<VexaCore::GPIOControlEmpty*>(camera->GetGPIOControl()), nullptr);
        }
        EXPECT_NE(dynamic_cast<VexaCore::VexaCameraControlUSB1*>(camera->GetCameraControl()),
                  nullptr);
        EXPECT_NE(dynamic_cast<VexaCore::ExposureThreadUSB1*>(camera->GetExposureInfo()), nullptr);
        EXPECT_EQ(camera->GetDeviceType(), VexaCore::USBDeviceTypeUSB1);
        EXPECT_EQ(camera->Device(), &device);
        EXPECT_EQ(camera->GetHandle(), device.handle);
    }
}

// The colour answer holds the type first and then the four offsets: {2, 1, 0, 0, 1} gives Colour
// with normal offset 1, 0 and preview offset 0, 1. In the first row the serial call answers with
// result 1 and still the number 1234 is used, so the result of that call does not decide whether
// the serial counts.
TEST_F(VexaCameraUSB1Test, SerialColourAndMaximumBinsComeFromTheirCalls)
{
    struct Row
    {
        const char* name;
        FakeAnswer serial;
        FakeAnswer colour;
        FakeAnswer maxBin;
        std::string expectedSerial;
        VexaCore::CameraColourType colourType;
        std::vector<int> offsets;   // normal x, y, preview x, y
        int xBinMax, yBinMax;
    };
    const std::vector<Row> rows = {
        {"colour",
         FakeAnswer::Values({0, 1234}, 1),
         FakeAnswer::Values({2, 1, 0, 0, 1}),
         FakeAnswer::Values({4, 3}),
         "1234",
         VexaCore::CameraColourType::Colour,
         {1, 0, 0, 1},
         4,
         3},
        {"mono",
         FakeAnswer::Values({0, 77}),
         FakeAnswer::Values({1, 2, 3, 4, 5}),
         FakeAnswer::Values({2, 2}),
         "77",
         VexaCore::CameraColourType::Monochrome,
         {2, 3, 4, 5},
         2,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wrapper.PushProperties(Record(0));
        // Answers are queued under the name of the call, so the order of these three pushes does
        // not matter, only that they precede Make.
        wrapper.Script().Push("CameraSerial", row.serial);
        wrapper.Script().Push("ColourProperties", row.colour);
        wrapper.Script().Push("GetMaxBin", row.maxBin);
        auto camera = Make();
        VexaCore::IVexaCameraDetails* details = camera->GetCameraDetails();
        EXPECT_EQ(std::string(details->GetSerialNumber()), row.expectedSerial);
        EXPECT_EQ(details->GetColourType(), row.colourType);
        EXPECT_EQ(details->GetXNormalOffset(), row.offsets[0]);
        EXPECT_EQ(details->GetYNormalOffset(), row.offsets[1]);
        EXPECT_EQ(details->GetXPreviewOffset(), row.offsets[2]);
        EXPECT_EQ(details->GetYPreviewOffset(), row.offsets[3]);
        EXPECT_EQ(camera->GetExposureSettings()->GetXBinMax(), row.xBinMax);
        EXPECT_EQ(camera->GetExposureSettings()->GetYBinMax(), row.yBinMax);
        // The exposure area starts as the whole sensor of the record, 1024 by 768, whatever the
        // bin limits are.
        EXPECT_EQ(camera->GetExposureSettings()->GetXNum(), 1024);
        EXPECT_EQ(camera->GetExposureSettings()->GetYNum(), 768);
    }
}

// The call fills in 9 and 9 but answers 1, here a failure, so the filled values have to be
// dropped, unlike the serial's.
TEST_F(VexaCameraUSB1Test, AFailedMaxBinKeepsTheSettingsMaxima)
{
    VexaCore::VexaCameraDetails details;
    // The expected maxima are read from freshly built settings, so this test keeps holding if the
    // defaults change.
    const VexaCore::ExposureSettings defaults(&details, nullptr);
    const int xMax = defaults.GetXBinMax();
    const int yMax = defaults.GetYBinMax();
    wrapper.PushProperties(Record(0));
    wrapper.Script().Push("GetMaxBin", FakeAnswer::Values({9, 9}, 1));
    auto camera = Make();
    EXPECT_EQ(camera->GetExposureSettings()->GetXBinMax(), xMax);
    EXPECT_EQ(camera->GetExposureSettings()->GetYBinMax(), yMax);
}

// The record carries 0x60, which would select the USB1 controls had the call succeeded. With
// result 1 the record must be ignored and the camera has to stay usable enough to refuse a start.
TEST_F(VexaCameraUSB1Test, FailingPropertiesLeaveTheCameraUninitialisedAndEndItsRelayThread)
{
    wrapper.PushProperties(Record(0x60), 1);
    auto camera = Make();
    EXPECT_FALSE(camera->IsInit());
    EXPECT_EQ(camera->GetExposureInfo(), nullptr);
    // The addresses are compared because the fallback is the shared static instance, not an Empty
    // object created for this camera.
    EXPECT_EQ(camera->GetGuidingControl(), &VexaCore::GuidingControlEmpty::App);
    EXPECT_EQ(camera->GetGPIOControl(), &VexaCore::GPIOControlEmpty::App);
    EXPECT_FALSE(camera->StartExposure(0.1f));
    // Construction has to stop at the failed properties call and not go on to query the device.
    EXPECT_EQ(wrapper.Script().Count("ColourProperties"), 0u);
    camera.reset();   // the early thread is joined here; a leak or a hang fails under ASan
}

// The first start is accepted and the second refused, since the exposure is still polling for its
// image. The overlapped start is refused for the same reason, and stopping succeeds while the
// exposure runs.
TEST_F(VexaCameraUSB1Test, StartsAnswerTheRelayThreadsVerdictAndCarryTheDevicesHandle)
{
    wrapper.PushProperties(Record(0));
    // Never ready: the first exposure stays busy.
    wrapper.Script().SetDefault("ImageReady", FakeAnswer::Failed());
    auto camera = Make();
    EXPECT_TRUE(camera->StartExposure(0.01f));
    EXPECT_FALSE(camera->StartExposure(0.01f));
    // Waiting for the first poll makes sure the relay thread is really inside the exposure before
    // the next calls; otherwise the outcome would depend on timing.
    ASSERT_TRUE(wrapper.Script().Journal().WaitForCount("ImageReady", 1, 10000));
    EXPECT_FALSE(camera->StartOverlappedExposure());
    EXPECT_TRUE(camera->StopExposure());
    // Destroying the camera ends its thread, so the journal is complete and no longer growing when
    // it is read below.
    camera.reset();
    for (const JournalEntry& entry : wrapper.Script().Journal().Entries())
        if (!entry.ints.empty() && entry.op != "Init") {
            // The first integer of a journal entry is the device handle here, and the fixture took
            // that of entry 0. Init and entries without integers have none to compare.
            EXPECT_EQ(entry.ints[0], 0) << entry.Describe();
        }
}

// --- The remote camera over MockSkyloWrapper

class VexaCameraSkyloTest : public ::testing::Test
{
protected:
    VexaCameraSkyloTest()
    {
        // The lambda reads the fixture's members when the call happens, so a test may still change
        // the record or the result after this constructor, as long as it does so before building
        // the camera.
        ON_CALL(wrapper, Properties(_, _)).WillByDefault([this](void*, CORVANPROPERTIES* record) {
            *record = record_;
            return propertiesResult_;
        });
    }

    CORVANPROPERTIES record_ = Record(0x60);
    int propertiesResult_ = 0;
    // Calls without an expectation pass silently and return gmock's default, so each test states
    // only the calls it cares about.
    NiceMock<MockSkyloWrapper> wrapper;
    // A foreign handle of 101: the camera uses the device's handle as it is.
    FakeSkyloDevice device{reinterpret_cast<void*>(uintptr_t{101})};
};

TEST_F(VexaCameraSkyloTest, TheRemoteCameraBuildsItsPartsOverTheDevicesHandle)
{
    // Matching on the device's handle makes a call with any other handle fail the test. The serial
    // is written through the third argument, and the result 1 does not stop it from being used.
    EXPECT_CALL(wrapper, CameraSerial(device.handle, _, _))
        .WillOnce(DoAll(SetArgPointee<2>(1234), Return(1)));
    auto camera = std::make_unique<VexaCore::VexaCameraSkylo>(&device, &wrapper);
    ASSERT_TRUE(camera->IsInit());
    EXPECT_EQ(std::string(camera->GetCameraDetails()->GetSerialNumber()), "1234");
    EXPECT_EQ(camera->GetDeviceType(), VexaCore::USBDeviceTypeSkylo);
    EXPECT_EQ(camera->Device(), &device);
    EXPECT_NE(dynamic_cast<VexaCore::GuidingControlSkylo*>(camera->GetGuidingControl()), nullptr);
    EXPECT_NE(dynamic_cast<VexaCore::GPIOControlSkylo*>(camera->GetGPIOControl()), nullptr);
    EXPECT_NE(
        dynamic_cast<VexaCore::CameraSpecificOptionsSkylo*>(camera->GetCameraSpecificOptions()),
        nullptr);
    EXPECT_NE(dynamic_cast<VexaCore::TemperatureControlSkylo*>(camera->GetTemperatureControl()),
              nullptr);
    EXPECT_NE(dynamic_cast<VexaCore::ExposureThreadSkylo*>(camera->GetExposureInfo()), nullptr);
}

// The mock answers without touching its output arguments, once with result 7 and once with 0. The
// expected zeros can only be relied on if the camera initialises its variables before passing
// their addresses.
TEST_F(VexaCameraSkyloTest, AWrapperThatFillsNothingLeavesZerosNotGarbage)
{
    // No reply fills nothing: the serial reads "0", the colour stays mono, the maxima stay.
    EXPECT_CALL(wrapper, CameraSerial(_, _, _)).WillOnce(Return(7));
    EXPECT_CALL(wrapper, ColourProperties(_, _, _, _, _, _)).WillOnce(Return(0));
    auto camera = std::make_unique<VexaCore::VexaCameraSkylo>(&device, &wrapper);
    EXPECT_EQ(std::string(camera->GetCameraDetails()->GetSerialNumber()), "0");
    EXPECT_EQ(camera->GetCameraDetails()->GetColourType(), VexaCore::CameraColourType::Monochrome);
    EXPECT_EQ(camera->GetCameraDetails()->GetXNormalOffset(), 0);
}

TEST_F(VexaCameraSkyloTest, FailingPropertiesBuildNothing)
{
    // Has to be set before construction, which is when the result is read.
    propertiesResult_ = 7;
    // The ban is in place before the camera exists, because the forbidden call would come from the
    // constructor.
    EXPECT_CALL(wrapper, ColourProperties(_, _, _, _, _, _)).Times(0);
    auto camera = std::make_unique<VexaCore::VexaCameraSkylo>(&device, &wrapper);
    EXPECT_FALSE(camera->IsInit());
    EXPECT_EQ(camera->GetExposureInfo(), nullptr);
    EXPECT_FALSE(camera->StartExposure(0.1f));
}

}   // namespace
}   // namespace VexaTest
