/*
 * Drives the FlyCapture device against a simulated camera bus and checks both its answers and what
 * reached the camera. The fixture plugs in two cameras and makes devices by bus index; a test then
 * opens a device, calls it and compares the backend's recorded reads, writes and call counts with
 * expected values. Errors are injected per camera and per operation, so a test can fail one step
 * of a longer sequence. The backend's logs are cumulative within a test, which is why some tests
 * take the last entry, compare with an earlier size or clear the log first.
 */
#include "device/flycapture/FlyCaptureDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/flycapture/FlyCaptureWrapper.h"
#include "device/flycapture/IFlyCaptureImage.h"
#include "sim/flycapture/SimFlyCaptureBackend.h"
#include "support/flycapture/ScopedFlyCaptureBackend.h"

using VexaCore::FlyCaptureWrapper;
using VexaCore::IFlyCaptureDevice;
using VexaCore::IManageabeFlyCaptureDevice;
using VexaCore::FlyCapture2::Mode;
using VexaCore::FlyCapture2::PixelFormat;
using VexaCore::FlyCapture2::Property;
using VexaCore::FlyCapture2::PropertyType;
using VexaSim::SimFlyCaptureBackend;
using VexaSim::SimFlyOp;

namespace {

constexpr unsigned kFirst = 1001;
constexpr unsigned kSecond = 2002;
constexpr int kColour = 2;
constexpr int kMono = 1;

// Turns a property record into one line of text, so that a mismatch prints all the compared fields
// at once. The %g rounds the absolute value to six significant digits; a test that needs the exact
// float must compare it separately.
std::string Show(const Property& p)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "type %d present %d abs %d onePush %d onOff %d auto %d %u %u %g",
                  static_cast<int>(p.type), p.present, p.absControl, p.onePush, p.onOff,
                  p.autoManualMode, p.valueA, p.valueB, static_cast<double>(p.absValue));
    return text;
}

// Two cameras on the simulated bus, in that order, and an initialised wrapper.
class FlyCaptureDeviceTest : public ::testing::Test
{
protected:
    // Both cameras are on the bus before the wrapper is initialised, so index 0 is serial 1001 and
    // index 1 is serial 2002 in the tests.
    FlyCaptureDeviceTest()
    {
        sim.AddCamera(kFirst);
        sim.AddCamera(kSecond);
        wrapper.Init();
    }

    // Looks up the serial for the index first, because the wrapper wants both to create a device.
    // The check is an EXPECT since a fatal assertion cannot be used in a function that returns a
    // value; after a failed lookup the code goes on with whatever serial it has. The caller owns
    // the device.
    std::unique_ptr<IManageabeFlyCaptureDevice> Make(int index)
    {
        unsigned serial = 0;
        EXPECT_TRUE(wrapper.GetCameraSerialNumberFromIndex(index, &serial));
        return std::unique_ptr<IManageabeFlyCaptureDevice>(
            wrapper.CreateFlyCaptureDevice(index, serial));
    }

    // The order of these three members matters. The installer takes a pointer to sim, so sim comes
    // first, and the wrapper comes last so that it is built, used and destroyed while the
    // simulated backend is installed.
    SimFlyCaptureBackend sim;
    VexaTest::ScopedFlyCaptureBackend installed{&sim};
    FlyCaptureWrapper wrapper;
};

TEST_F(FlyCaptureDeviceTest, ADeviceOpensItsOwnCameraAndNamesItsFamily)
{
    auto device = Make(1);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_STREQ(device->Name(), "Vexa Ostra");
    EXPECT_EQ(device->SerialNumber(), static_cast<int>(kSecond));
    ASSERT_TRUE(device->Open());
    EXPECT_TRUE(device->IsOpen());
    // A second Open answers true without connecting again; the Connect count of 1 below covers
    // both calls. Counting once in total and once for the second serial shows that no other camera
    // was connected.
    EXPECT_TRUE(device->Open());
    EXPECT_EQ(sim.CountCalls(SimFlyOp::Connect), 1);
    EXPECT_EQ(sim.CountCalls(SimFlyOp::Connect, kSecond), 1);
    EXPECT_TRUE(device->IsPresent());

    EXPECT_TRUE(device->Close());
    EXPECT_FALSE(device->IsOpen());
    // Closing a closed device is also a success and must not disconnect a second time.
    EXPECT_TRUE(device->Close());
    EXPECT_EQ(sim.CountCalls(SimFlyOp::Disconnect), 1);

    // Sameness goes by camera, not by object or open state: twin is a separate object that was
    // never opened, and device is closed by now. A null argument gives false.
    auto twin = Make(1);
    auto other = Make(0);
    EXPECT_TRUE(device->IsTheSameAs(twin.get()));
    EXPECT_FALSE(device->IsTheSameAs(other.get()));
    EXPECT_FALSE(device->IsTheSameAs(nullptr));
}

TEST_F(FlyCaptureDeviceTest, SetExposureModesChoosesModeFormatAndSizeFromBinsAndColour)
{
    struct Case
    {
        int xBin;
        int yBin;
        int colour;
        Mode mode;
        PixelFormat format;
        unsigned width;
        unsigned height;
    };
    // The rows fix the choice of mode. An x bin above 1 gives Mode1, which halves both sides
    // whatever the y bin is: 3x5 still gives 648 by 482. Otherwise a y bin above 1 gives Mode2,
    // which halves the height alone. Bins of 0 or below count as unbinned. Raw16 appears just for
    // colour in Mode0; a binned colour camera gets Mono16, as in the 2x2 row.
    const Case cases[] = {
        {1, 1, kColour, Mode::Mode0, PixelFormat::Raw16, 1296, 964},
        {1, 1, kMono, Mode::Mode0, PixelFormat::Mono16, 1296, 964},
        {2, 1, kMono, Mode::Mode1, PixelFormat::Mono16, 648, 482},
        {2, 2, kColour, Mode::Mode1, PixelFormat::Mono16, 648, 482},
        {1, 2, kColour, Mode::Mode2, PixelFormat::Mono16, 1296, 482},
        {3, 5, kMono, Mode::Mode1, PixelFormat::Mono16, 648, 482},
        {0, 0, kColour, Mode::Mode0, PixelFormat::Raw16, 1296, 964},
        {-4, 1, kMono, Mode::Mode0, PixelFormat::Mono16, 1296, 964},
    };
    auto device = Make(0);
    ASSERT_TRUE(device->Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xBin) + "x" + std::to_string(c.yBin) + " colour " +
                     std::to_string(c.colour));
        // A start value that no success leaves behind, so the 0 checked below must have been
        // written by the call.
        int error = -5;
        // The size is passed unbinned in each row, and the expected width and height are what the
        // device makes of it. The leading 100 and 50 do not turn up as offsets: those stay 0.
        ASSERT_TRUE(device->SetExposureModes(100, 50, 1296, 964, c.xBin, c.yBin, c.colour, &error));
        EXPECT_EQ(error, 0);
        const auto writes = sim.Format7Writes(kFirst);
        ASSERT_FALSE(writes.empty());
        const auto& settings = writes.back().settings;
        EXPECT_EQ(settings.mode, c.mode);
        EXPECT_EQ(settings.pixelFormat, c.format);
        EXPECT_EQ(settings.offsetX, 0u);
        EXPECT_EQ(settings.offsetY, 0u);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        EXPECT_EQ(writes.back().packetSize, 3008u);
        // The configuration offered for validation has to carry the same mode as the one written,
        // not that of the previous row.
        EXPECT_EQ(sim.Format7Validations(kFirst).back().mode, c.mode);
    }
}

TEST_F(FlyCaptureDeviceTest, ThePacketSizeIsAThirdOfTheRecommendedRoundedUpToUnits)
{
    struct Case
    {
        unsigned recommended;
        unsigned unit;
        unsigned packet;
    };
    // A third of the recommended size, in whole numbers, goes up to the next unit even when it
    // already is a multiple. 9000 / 3 is 3000, exactly 375 units of 8, yet the packet is 376 * 8 =
    // 3008. 1000 / 3 is 333, which is 83 whole units of 4, so 84 * 4 = 336. Likewise 16 gives 5
    // and then 8, and 24 gives 8 and then 16.
    const Case cases[] = {{9000, 8, 3008}, {1000, 4, 336}, {16, 8, 8}, {24, 8, 16}};
    auto device = Make(0);
    ASSERT_TRUE(device->Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.recommended) + "/" + std::to_string(c.unit));
        // The middle number stays at 9000 while the other two vary, so the packet size follows
        // from the recommended size and the unit.
        sim.SetPacketInfo(kFirst, {c.recommended, 9000, c.unit});
        ASSERT_TRUE(device->SetExposureModes(0, 0, 1296, 964, 1, 1, kMono));
        EXPECT_EQ(sim.Format7Writes(kFirst).back().packetSize, c.packet);
    }

    // A camera that names no packet unit gets no configuration.
    sim.SetPacketInfo(kFirst, {9000, 9000, 0});
    const size_t before = sim.Format7Writes(kFirst).size();
    int error = 0;
    EXPECT_FALSE(device->SetExposureModes(0, 0, 1296, 964, 1, 1, kMono, &error));
    EXPECT_EQ(error, static_cast<int>(VexaCore::FlyCapture2::ErrorType::InvalidArgument));
    EXPECT_EQ(sim.Format7Writes(kFirst).size(), before);
    // The number of set calls equals the number of recorded writes, so the refusal happened before
    // the camera was asked to take a configuration.
    EXPECT_EQ(sim.CountCalls(SimFlyOp::SetFormat7Configuration), static_cast<int>(before));
}

TEST_F(FlyCaptureDeviceTest, OnlyTheLastCallOfSetExposureModesDecidesItsResult)
{
    auto device = Make(0);
    ASSERT_TRUE(device->Open());
    // The last argument limits the injected error to one call. This failing query is passed over:
    // the call goes on, and the later success leaves true and 0.
    sim.InjectError(kFirst, SimFlyOp::GetFormat7Info, 7, 1);
    int error = -5;
    EXPECT_TRUE(device->SetExposureModes(0, 0, 1296, 964, 1, 1, kMono, &error));
    EXPECT_EQ(error, 0);
    // The same kind of single failure on the final write does decide the result, and its type 9 is
    // handed to the caller.
    sim.InjectError(kFirst, SimFlyOp::SetFormat7Configuration, 9, 1);
    EXPECT_FALSE(device->SetExposureModes(0, 0, 1296, 964, 1, 1, kMono, &error));
    EXPECT_EQ(error, 9);
}

TEST_F(FlyCaptureDeviceTest, ResumeAppliesTheFamilyDefaultsOnceAfterEachSuspend)
{
    sim.SetRegisterDefault(kFirst, 0x1048, 0x80000003u);
    // A polarity other than zero on the camera makes it visible below whether Resume keeps the
    // stored value or overwrites it.
    sim.SetTriggerPolarity(kFirst, 1);
    auto device = Make(0);
    ASSERT_TRUE(device->Open());
    EXPECT_TRUE(device->Resume());

    // The register is read, changed and written back. The value written differs from the one read
    // in the lowest bit alone: 0x80000003 becomes 0x80000002.
    const auto registers = sim.RegisterAccesses(kFirst);
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_FALSE(registers[0].write);
    EXPECT_EQ(registers[0].address, 0x1048u);
    EXPECT_TRUE(registers[1].write);
    EXPECT_EQ(registers[1].address, 0x1048u);
    EXPECT_EQ(registers[1].value, 0x80000002u);
    EXPECT_FALSE(registers[1].broadcast);

    // The log holds the record as it was handed to the read, so this checks that it was cleared
    // beforehand. The fields are unsigned, so a sum of 0 checks four of them in one go.
    const auto triggerReads = sim.TriggerReads(kFirst);
    ASSERT_EQ(triggerReads.size(), 1u);
    EXPECT_FALSE(triggerReads[0].onOff);
    EXPECT_EQ(triggerReads[0].polarity + triggerReads[0].source + triggerReads[0].mode +
                  triggerReads[0].parameter,
              0u);
    const auto triggers = sim.TriggerWrites(kFirst);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_TRUE(triggers[0].mode.onOff);
    // The polarity of 1 comes from the camera's own answer; on, source 7, mode 0 and parameter 0
    // are the values asserted for the resumed device.
    EXPECT_EQ(triggers[0].mode.polarity, 1u);
    EXPECT_EQ(triggers[0].mode.source, 7u);
    EXPECT_EQ(triggers[0].mode.mode, 0u);
    EXPECT_EQ(triggers[0].mode.parameter, 0u);
    EXPECT_FALSE(triggers[0].broadcast);

    // Each property is read into a zeroed record with only its type set, then written with
    // the family's values; what is not changed keeps what the camera answered (on, present).
    const PropertyType order[] = {PropertyType::FrameRate, PropertyType::AutoExposure,
                                  PropertyType::Gain, PropertyType::Brightness,
                                  PropertyType::Gamma};
    const auto reads = sim.PropertyReads(kFirst);
    // The size is asserted before the loop, since the loop indexes five entries without a further
    // check.
    ASSERT_EQ(reads.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        Property zeroed{};
        zeroed.type = order[i];
        EXPECT_EQ(Show(reads[i]), Show(zeroed));
    }
    // One row per property, in the order of the reads. The first row, for the frame rate, is the
    // one with onOff 0; the other four stay switched on, and all five end with automatic mode off
    // and absolute control on.
    const std::vector<std::string> expected = {
        "type 16 present 1 abs 1 onePush 0 onOff 0 auto 0 404 0 10",
        "type 1 present 1 abs 1 onePush 0 onOff 1 auto 0 184 0 -0.0614014",
        "type 13 present 1 abs 1 onePush 0 onOff 1 auto 0 188 0 1",
        "type 0 present 1 abs 1 onePush 0 onOff 1 auto 0 337 0 2",
        "type 6 present 1 abs 1 onePush 0 onOff 1 auto 0 1024 0 1",
    };
    const auto writes = sim.PropertyWrites(kFirst);
    ASSERT_EQ(writes.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Show(writes[i].property), expected[i]);
        EXPECT_FALSE(writes[i].broadcast);
    }
    // The text above rounds this value to -0.0614014. The float is compared exactly, which works
    // because -503/8192 has an exact binary form.
    EXPECT_EQ(writes[1].property.absValue, -0.0614013671875f);

    // Resuming an already resumed device succeeds but writes no property again; the count stays at
    // 5.
    EXPECT_TRUE(device->Resume());
    EXPECT_EQ(sim.PropertyWrites(kFirst).size(), 5u);

    EXPECT_TRUE(device->Suspend());
    // The braces make a list with the single element 0: one restore, from channel 0.
    EXPECT_EQ(sim.MemoryChannelRestores(kFirst), std::vector<unsigned>{0});
    // Suspend stops the capture even though this test did not start one, and it leaves the device
    // closed.
    EXPECT_EQ(sim.CountCalls(SimFlyOp::StopCapture, kFirst), 1);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_TRUE(device->Resume());
    // The log still holds the first five writes, so 10 means that the whole set went out once more
    // after the suspend.
    EXPECT_EQ(sim.PropertyWrites(kFirst).size(), 10u);
    EXPECT_EQ(sim.TriggerWrites(kFirst).size(), 2u);
}

TEST_F(FlyCaptureDeviceTest, ResumeAndSuspendAnswerTrueWhateverFails)
{
    const SimFlyOp every[] = {SimFlyOp::Connect,        SimFlyOp::ReadRegister,
                              SimFlyOp::WriteRegister,  SimFlyOp::GetTriggerMode,
                              SimFlyOp::SetTriggerMode, SimFlyOp::GetProperty,
                              SimFlyOp::SetProperty,    SimFlyOp::RestoreFromMemoryChannel,
                              SimFlyOp::StopCapture,    SimFlyOp::Disconnect};
    for (SimFlyOp op : every)
        sim.InjectError(kFirst, op, 7);
    // The device is deliberately not opened first, so Resume itself meets the failing Connect.
    auto device = Make(0);
    EXPECT_TRUE(device->Resume());
    EXPECT_TRUE(device->Suspend());
    // The empty log shows that the injected errors did take effect, although both calls answered
    // true.
    EXPECT_TRUE(sim.PropertyWrites(kFirst).empty());
}

// Resume must configure the device's own camera: with two cameras the second device's
// camera object must not be bound to the first camera on the bus.
TEST_F(FlyCaptureDeviceTest, ResumingTheSecondCameraLeavesTheFirstUntouched)
{
    auto first = Make(0);
    auto second = Make(1);
    // Both devices are connected before the resume; a mix-up between the two open cameras would
    // show up in the first one's logs.
    ASSERT_TRUE(first->Open());
    ASSERT_TRUE(second->Open());
    EXPECT_TRUE(second->Resume());
    EXPECT_TRUE(sim.PropertyWrites(kFirst).empty());
    EXPECT_TRUE(sim.RegisterAccesses(kFirst).empty());
    EXPECT_EQ(sim.PropertyWrites(kSecond).size(), 5u);
    // This one Connect is from the first device's own Open. A second would mean that resuming the
    // other device had reached this camera.
    EXPECT_EQ(sim.CountCalls(SimFlyOp::Connect, kFirst), 1);

    // The second device keeps capturing from its own camera.
    sim.QueueFrame(kSecond, 1, 2, PixelFormat::Mono16, {1, 2, 3, 4});
    ASSERT_TRUE(second->StartCapture());
    ASSERT_TRUE(second->DownloadImage());
    // Two pixels of 16 bits make 4 bytes, the size of the frame queued for the second camera.
    EXPECT_EQ(second->Image()->GetDataSize(), 4u);
}

// Every operation that talks to the camera: closed it answers false, makes no call and leaves
// the caller's type alone; a failing call gives false and its type; success true and 0.
TEST_F(FlyCaptureDeviceTest, CameraCallsAreGuardedAndReportTheirErrorType)
{
    using Call = std::function<bool(IFlyCaptureDevice&, int*)>;
    struct Case
    {
        const char* what;
        // The backend operation that is made to fail. A call may use several, so SetShutterInfo
        // has one row for its read and one for its write.
        SimFlyOp failing;
        Call call;
    };
    // The ReadRegister row captures this by reference, so it has to outlive the table.
    unsigned value = 0;
    // clang-format off
    const Case cases[] = {
        {"StartCapture", SimFlyOp::StartCapture, [](IFlyCaptureDevice& d, int* e) { return d.StartCapture(e); }},
        {"StopCapture", SimFlyOp::StopCapture, [](IFlyCaptureDevice& d, int* e) { return d.StopCapture(e); }},
        {"DownloadImage", SimFlyOp::RetrieveBuffer, [](IFlyCaptureDevice& d, int* e) { return d.DownloadImage(e); }},
        {"SetShutterInfo read", SimFlyOp::GetProperty, [](IFlyCaptureDevice& d, int* e) { return d.SetShutterInfo(false, true, 100.0f, e); }},
        {"SetShutterInfo write", SimFlyOp::SetProperty, [](IFlyCaptureDevice& d, int* e) { return d.SetShutterInfo(false, true, 100.0f, e); }},
        {"SetTriggerMode", SimFlyOp::SetTriggerMode, [](IFlyCaptureDevice& d, int* e) { return d.SetTriggerMode(true, 0, 0, 7, e); }},
        {"SetConfigDropFrames", SimFlyOp::SetConfiguration, [](IFlyCaptureDevice& d, int* e) { return d.SetConfigDropFrames(400, false, e); }},
        {"SetExposureModes", SimFlyOp::SetFormat7Configuration, [](IFlyCaptureDevice& d, int* e) { return d.SetExposureModes(0, 0, 1296, 964, 1, 1, 1, e); }},
        {"RestoreFromMemoryChannel", SimFlyOp::RestoreFromMemoryChannel, [](IFlyCaptureDevice& d, int* e) { return d.RestoreFromMemoryChannel(0, e); }},
        {"WriteRegister", SimFlyOp::WriteRegister, [](IFlyCaptureDevice& d, int* e) { return d.WriteRegister(0x62C, 0x80000000u, false, e); }},
        {"ReadRegister", SimFlyOp::ReadRegister, [&value](IFlyCaptureDevice& d, int* e) { return d.ReadRegister(0x62C, &value, e); }},
    };
    // clang-format on
    sim.SetFreeRun(kFirst, true);
    // With free run on, the DownloadImage row can succeed without a frame queued for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device per row, so that each row starts closed. The log is cleared after making
        // it, so that an empty log speaks for the guarded call alone.
        auto device = Make(0);
        sim.ClearCalls();
        int error = -5;
        EXPECT_FALSE(c.call(*device, &error));
        EXPECT_EQ(error, -5);
        EXPECT_TRUE(sim.Calls().empty());

        ASSERT_TRUE(device->Open());
        // Capture runs before the error is injected, so the stop and download rows have something
        // to work on and this set-up call does not use up the failure. The StartCapture row
        // therefore starts twice, and that must succeed too.
        ASSERT_TRUE(device->StartCapture());
        sim.InjectError(kFirst, c.failing, 7, 1);
        EXPECT_FALSE(c.call(*device, &error));
        EXPECT_EQ(error, 7);
        // The injected failure was good for one call, so the repeat succeeds and must replace the
        // 7 with 0.
        EXPECT_TRUE(c.call(*device, &error));
        EXPECT_EQ(error, 0);
        sim.ClearErrors();
    }
}

TEST_F(FlyCaptureDeviceTest, TheConfigurationCallsWriteWhatTheyAreGiven)
{
    // SetTriggerMode takes no polarity. Setting it to 1 on the camera shows that the stored one
    // survives the call.
    sim.SetTriggerPolarity(kFirst, 1);
    auto device = Make(0);
    ASSERT_TRUE(device->Open());
    ASSERT_TRUE(device->SetShutterInfo(false, true, 250.0f));
    const Property shutter = sim.PropertyWrites(kFirst).back().property;
    EXPECT_EQ(shutter.type, PropertyType::Shutter);
    EXPECT_FALSE(shutter.autoManualMode);
    EXPECT_TRUE(shutter.absControl);
    EXPECT_EQ(shutter.absValue, 250.0f);
    EXPECT_EQ(Show(sim.PropertyReads(kFirst).back()), Show(Property{PropertyType::Shutter}));

    // Mode 14, parameter 3 and source 7 are all different, so swapped arguments would be noticed.
    ASSERT_TRUE(device->SetTriggerMode(true, 14, 3, 7));
    const auto trigger = sim.StoredTrigger(kFirst);
    EXPECT_TRUE(trigger.onOff);
    EXPECT_EQ(trigger.mode, 14u);
    EXPECT_EQ(trigger.parameter, 3u);
    EXPECT_EQ(trigger.source, 7u);
    EXPECT_EQ(trigger.polarity, 1u);

    ASSERT_TRUE(device->SetConfigDropFrames(400, true));
    const auto config = sim.StoredConfig(kFirst);
    EXPECT_EQ(config.grabTimeout, 400);
    EXPECT_EQ(config.grabMode, VexaCore::FlyCapture2::GrabMode::DropFrames);
    EXPECT_TRUE(config.grabOption);

    ASSERT_TRUE(device->WriteRegister(0x62C, 0x80000000u, true));
    unsigned value = 0;
    ASSERT_TRUE(device->ReadRegister(0x62C, &value));
    EXPECT_EQ(value, 0x80000000u);
    // The first access is the broadcast write; the read that follows is the second entry.
    EXPECT_TRUE(sim.RegisterAccesses(kFirst).front().broadcast);
}

TEST_F(FlyCaptureDeviceTest, TheImageAfterACaptureIsTheCamerasFrame)
{
    auto device = Make(0);
    // An image object exists before the first download, but it is empty: null data and size 0.
    EXPECT_EQ(device->Image()->GetData(), nullptr);
    EXPECT_EQ(device->Image()->GetDataSize(), 0u);
    EXPECT_FALSE(device->DownloadImage());   // never opened

    ASSERT_TRUE(device->Open());
    ASSERT_TRUE(device->StartCapture());
    // 2 by 3 pixels at two bytes each make these 12 bytes.
    const std::vector<unsigned char> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    sim.QueueFrame(kFirst, 2, 3, PixelFormat::Mono16, bytes);
    // The queue is used up in order: the first download gets the frame, the second the error 41,
    // and the third finds nothing and ends with the time-out type.
    sim.QueueError(kFirst, 41);
    int error = -1;
    ASSERT_TRUE(device->DownloadImage(&error));
    // The size is asserted first because the next check reads that many bytes through the raw
    // pointer.
    ASSERT_EQ(device->Image()->GetDataSize(), bytes.size());
    EXPECT_EQ(std::vector<unsigned char>(device->Image()->GetData(),
                                         device->Image()->GetData() + bytes.size()),
              bytes);
    EXPECT_FALSE(device->DownloadImage(&error));
    EXPECT_EQ(error, 41);
    // Nothing queued: no frame within the grab time-out.
    EXPECT_FALSE(device->DownloadImage(&error));
    EXPECT_EQ(error, SimFlyCaptureBackend::TimeoutType);
}

TEST_F(FlyCaptureDeviceTest, IsColourAsksAnOpenCamera)
{
    sim.SetColour(kFirst, true);
    auto device = Make(0);
    EXPECT_FALSE(device->IsColour());
    // A closed device gives its answer without asking the camera.
    EXPECT_EQ(sim.CountCalls(SimFlyOp::GetCameraInfo), 0);
    ASSERT_TRUE(device->Open());
    EXPECT_TRUE(device->IsColour());
    sim.InjectError(kFirst, SimFlyOp::GetCameraInfo, 3, 1);
    // False has three causes: a closed device, a failed query or a mono camera. Getting it after
    // an earlier true also shows that the answer is not remembered from call to call.
    EXPECT_FALSE(device->IsColour());
    auto mono = Make(1);
    ASSERT_TRUE(mono->Open());
    EXPECT_FALSE(mono->IsColour());
}

} // namespace
