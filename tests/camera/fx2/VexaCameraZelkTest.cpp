/*
 * Exercises VexaCameraZelk from power-up to finished exposures against a simulated Zelk controller
 * on the parallel transport. The fixture gives each test, or each row of a table, a new board with
 * start-up, cooler and wheel models; a test then edits the start-up model's public fields and
 * calls Make, which runs the whole start-up. What happened is read back from the controller's
 * commands, the bridge's command list, the recorded sleeps and the log. Cooler and wheel workers
 * poll the controller while the camera lives, so the tests that look at later traffic allow for
 * their commands or hold them off with the I/O lock.
 */
#include "camera/fx2/VexaCameraZelk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "camera/controls/cooling/TemperatureControlZelk.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/filterwheel/FilterWheelZelk.h"
#include "camera/controls/lens/LensControlZelk.h"
#include "camera/controls/monitors/PrechargeMonitorZelk.h"
#include "camera/controls/monitors/VoltageMonitorZelk.h"
#include "camera/controls/shutter/IShutterControl.h"
#include "camera/fx2/ZelkModelNames.h"
#include "core/deferred/ICameraIO.h"
#include "device/firmware/FirmwareUploaderZelk.h"
#include "exposure/fixups/ColumnRepair.h"
#include "exposure/fixups/ColumnRepairConstants.h"
#include "exposure/fixups/ColumnRepairEmpty.h"
#include "exposure/overlap/OverlappedExposureControlZelk.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2Gpif.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "sim/usb/SimFx2WheelModel.h"
#include "sim/usb/SimZelkStartup.h"
#include "support/camera/PowerUpCameraFixture.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimCallKind;
using VexaSim::SimFx2Family;
using VexaSim::SimFx2Transport;
using VexaSim::SimZelkStartup;

namespace {

constexpr uint16_t ZelkProductID = 0xDF29;
constexpr int EchoCommand = 0x50;
// The size of the large read that empties the bus between two handshake rounds. The handshake test
// counts reads of exactly this size.
constexpr int FlushBytes = 1000000;

// Owns the simulated side and the camera. The models are built on the controller and the board, so
// they must go before the board does, and the camera must go before the models it talks to.
class VexaCameraZelkTest : public PowerUpCameraFixture
{
protected:
    // Each test begins with a powered camera of the default product. Tables call Fresh again for
    // each row, which simply replaces this first one.
    void SetUp() override { Fresh(); }
    // The camera and the models are taken down before the base fixture cleans up what they refer
    // to.
    void TearDown() override
    {
        Finish();
        PowerUpCameraFixture::TearDown();
    }

    // A camera just powered up, with nothing of the last one left (a table starts one per row).
    void Fresh(uint16_t productID = ZelkProductID)
    {
        Finish();
        Start(productID, SimFx2Family::Zelk);
        // A failed assertion here leaves only this function, not the test; it keeps the models
        // below from being built without a device.
        ASSERT_NE(device, nullptr);
        zelk = std::make_unique<SimZelkStartup>(Board(), *controller);
        // Gives complaints of the cooler and wheel models to the bus as violations, so that they
        // are reported together with those of the bus itself.
        auto sink = [this](const std::string& reason) { bus.AddViolation("Zelk camera", reason); };
        cooler = std::make_unique<VexaSim::SimFx2CoolerModel>(*controller, Board(), sink);
        wheel = std::make_unique<VexaSim::SimFx2WheelModel>(*controller, Board(), sink);
    }
    // Deletes the camera (which must release interface 0) and the simulated side.
    void Finish()
    {
        if (camera != nullptr) {
            // Taken before the camera goes, since the constructor or an earlier camera may already
            // have counted; only a rise proves that this destructor released the interface.
            const int released = bus.CountCalls(SimCallKind::ReleaseInterface);
            camera.reset();
            EXPECT_GT(bus.CountCalls(SimCallKind::ReleaseInterface), released);
        }
        wheel.reset();
        cooler.reset();
        zelk.reset();
        End();
    }

    // The constructor runs the complete start-up, so whatever the test scripts must be in place by
    // now. Whether it succeeded is told by IsInit, not by an exception.
    void Make() { camera = std::make_unique<VexaCameraZelk>(&handle, Device()); }
    // Looks only at commands that reached the controller over the parallel transport, and counts
    // the ones with this number.
    int CommandCount(int command) const
    {
        const auto commands = controller->Commands(SimFx2Transport::Parallel);
        return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                              [&](const auto& c) { return c.command == command; }));
    }

    // Only its address is used, as the handle passed to the camera.
    int handle = 0;
    std::unique_ptr<SimZelkStartup> zelk;
    std::unique_ptr<VexaSim::SimFx2CoolerModel> cooler;
    std::unique_ptr<VexaSim::SimFx2WheelModel> wheel;
    // Declared last, so that even without Finish the camera would be destroyed before the models
    // above it.
    std::unique_ptr<VexaCameraZelk> camera;
};

// A Zelk camera that makes itself known before its constructors run, so that a bus hook can
// reach its I/O lock while the camera starts up.
class ProbedZelk : public VexaCameraZelk
{
public:
    // Tell is evaluated as an argument of the base constructor, so the pointer is published before
    // any of the base's start-up runs. Until the constructor has finished, the object behind it is
    // only partly built.
    ProbedZelk(ILibUSBDevice* device, ProbedZelk** self) : VexaCameraZelk(Tell(this, self), device)
    {}
    // A derived destructor's body runs before the base destructors, so the teardown happens while
    // the camera is still complete.
    ~ProbedZelk() override { Teardown(); }

private:
    static void* Tell(ProbedZelk* camera, ProbedZelk** self)
    {
        *self = camera;
        // The handle only has to be some address, and that of the caller's pointer outlives the
        // camera.
        return self;
    }
};

template <class T, class U>
bool Is(U* part)
{
    // False for a null pointer as well, so a missing part fails a check for its type.
    return dynamic_cast<T*>(part) != nullptr;
}

}   // namespace

TEST_F(VexaCameraZelkTest, StartUpReadsTheBlockAndTheIdentityAndBuildsEveryPart)
{
    // The words on the wire are one larger than the size the camera reports, on both axes.
    zelk->block.width = 3353;   // words 3354 and 2529
    zelk->block.height = 2528;
    zelk->block.xPixelSize = 740;
    zelk->block.yPixelSize = 900;
    zelk->block.protocol = 0x0304;
    zelk->flags = 5;
    zelk->serial = 0x3039;
    // The log and sleep recorders must exist before Make, as the lines and sleeps checked below
    // come from the constructor.
    RecordingLog log;
    Platform::ScopedSleepRecorder sleeps;
    Make();

    ASSERT_TRUE(camera->IsInit());
    IVexaCameraDetails* details = camera->GetCameraDetails();
    EXPECT_EQ(details->GetWidth(), 3353);
    EXPECT_EQ(details->GetHeight(), 2528);
    EXPECT_FLOAT_EQ(details->GetXPixelSize(), 7.4f);
    EXPECT_FLOAT_EQ(details->GetYPixelSize(), 9.0f);
    EXPECT_EQ(details->GetProtocol(), 0x0304);
    EXPECT_STREQ(details->GetDescription(), "Zelk Camera 29");
    EXPECT_STREQ(details->GetManufacturer(), "Corvan");
    EXPECT_STREQ(details->GetSerialNumber(), "12345");
    EXPECT_EQ(camera->GetFlags(), 5);
    EXPECT_EQ(camera->GetExposureSettings()->GetXBinMax(), 4);
    EXPECT_EQ(camera->GetExposureSettings()->GetXNum(), 3353);

    // The logs in order, the block's among them.
    const std::vector<std::string> expected = {"VexaCameraZelk",
                                               "\tSetup 1",
                                               "\tSetup 2",
                                               "\tSetup 3",
                                               "\tSetup 4",
                                               "\tSetup 5",
                                               "Desc: Zelk Camera 29",
                                               "Man: Corvan",
                                               "\tSetup 3",
                                               "CameraSize: 3353 x 2528"};
    // Keeps only the lines that are expected and in the order they came, so other log lines do not
    // disturb the comparison. "\tSetup 3" is expected twice, once before the block's lines and
    // once after.
    std::vector<std::string> seen;
    for (const std::string& line : log.Lines())
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
    ASSERT_GE(sleeps.Sleeps().size(), 4u);
    // Two set-up sleeps, 50 ms for the one echo probe that was needed, and 200 ms before the
    // block.
    EXPECT_EQ(std::vector<int>(sleeps.Sleeps().begin(), sleeps.Sleeps().begin() + 4),
              (std::vector<int>{200, 200, 50, 200}));

    // The drain before the mode is loaded sends nothing (the bus is not ready yet): the first
    // read request follows the first frame, the echo probe.
    const std::vector<VexaSim::SimBridgeCommand> commands = device->bridge->Commands();
    const auto firstRead = std::find_if(commands.begin(), commands.end(),
                                        [](const auto& c) { return c.command == 9; });
    const auto firstFrame = std::find_if(commands.begin(), commands.end(),
                                         [](const auto& c) { return c.command == 10; });
    // Without this check the comparison of positions below could be made against the end of the
    // list.
    ASSERT_NE(firstFrame, commands.end());
    EXPECT_GT(firstRead - commands.begin(), firstFrame - commands.begin());

    // The last time-out before the block asks is 200 (the handshake kept it), then 2000.
    const std::vector<int> timeouts = ParallelTimeouts();
    ASSERT_GE(timeouts.size(), 2u);
    const auto at2000 = std::find(timeouts.begin(), timeouts.end(), 2000);
    ASSERT_NE(at2000, timeouts.end());
    // The entry before the first 2000 is read next, so 2000 must not be the very first time-out.
    ASSERT_NE(at2000, timeouts.begin());
    EXPECT_EQ(*(at2000 - 1), 200);

    // The parts, each of the family's kind.
    EXPECT_TRUE(Is<VoltageMonitorZelk>(camera->GetVoltageMonitor()));
    EXPECT_TRUE(Is<PrechargeMonitorZelk>(camera->GetPrechargeMonitor()));
    EXPECT_TRUE(Is<LensControlZelk>(camera->GetLensControl()));
    EXPECT_TRUE(Is<OverlappedExposureControlZelk>(camera->GetOverlappedExposureControl()));
    EXPECT_TRUE(Is<FirmwareUploaderZelk>(camera->GetFirmwareUploader()));
    EXPECT_TRUE(Is<TemperatureControlZelk>(camera->GetTemperatureControl()));
    EXPECT_NE(camera->GetExposureInfo(), nullptr);
    // The default block reports no wheel and names a model without column repair, so both getters
    // return the shared empty objects, not null.
    EXPECT_EQ(camera->GetFilterWheel(), &FilterWheelEmpty::App);
    EXPECT_EQ(camera->GetColumnRepair(), &ColumnRepairEmpty::App);
    EXPECT_FALSE(camera->GetBlackLevelControl()->GetAllowAdjustment());

    // The fixed rows.
    EXPECT_FALSE(details->CanDoContinuousExposures());
    EXPECT_TRUE(details->CanSwitchAmplifier());
    EXPECT_TRUE(details->EnableAmpBeforeLongExposure());
    EXPECT_FALSE(details->DisableAmpAfterClearCCD());
    EXPECT_TRUE(details->DisableAmpAfterExposure());
    EXPECT_FALSE(details->CanAbortExposureBeforeDownload());
    EXPECT_FALSE(details->ClearVRegBeforeDownload(100000));
    EXPECT_EQ(details->ClearVRegMS(), 0);
    EXPECT_EQ(details->AdjustExposureTimeout(1000), 1000);
    EXPECT_FLOAT_EQ(details->CameraTimedExposureLimit(), 2.4f);
    EXPECT_FALSE(details->Has8BitMode());
    EXPECT_FALSE(camera->GetExposureSettings()->GetInDarkMode());
    EXPECT_FALSE(camera->GetExposureSettings()->GetIsContinuousExposure());
}

TEST_F(VexaCameraZelkTest, CapabilityWordsGiveTheGuidePortGpioAndWheel)
{
    struct Row
    {
        uint16_t word;
        bool guidePort;
        bool gpio;
        bool wheel;
    };
    // 0x0100 takes the guide port away, and a zero word has it. 0x1200 is 0x1000 and 0x0200
    // together and brings both GPIO and the wheel.
    const Row rows[] = {
        {0x0100, false, false, false},
        {0x0000, true, false, false},
        {0x1200, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        Fresh();
        // The bit is set in each row, yet this family must still report that it is not interlaced.
        zelk->block.capabilities = static_cast<uint16_t>(row.word | 0x0002);   // interlaced bit
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        IVexaCameraDetails* details = camera->GetCameraDetails();
        EXPECT_EQ(details->HasGuidePort(), row.guidePort);
        EXPECT_EQ(details->HasGPIO(), row.gpio);
        EXPECT_EQ(details->HasFilterWheel(), row.wheel);
        EXPECT_FALSE(details->GetIsInterlaced());
        EXPECT_EQ(Is<FilterWheelZelk>(camera->GetFilterWheel()), row.wheel);
    }
}

TEST_F(VexaCameraZelkTest, TheOtherCapabilityBitsAreTheFamilysColumn)
{
    // Bit 1 is left out because this family does not act on it; the guide port, GPIO and wheel
    // bits have their own table.
    zelk->block.capabilities = 0x00DD;   // 0, 2, 3, 4, 6, 7
    Platform::ScopedSleepRecorder sleeps;
    Make();
    ASSERT_TRUE(camera->IsInit());
    IVexaCameraDetails* details = camera->GetCameraDetails();
    EXPECT_TRUE(details->HasFIFO());
    EXPECT_TRUE(details->HasExternalTrigger());
    EXPECT_TRUE(details->CanPreview());
    EXPECT_TRUE(details->CanSubSample());
    EXPECT_TRUE(details->CanOverlap());
    EXPECT_TRUE(details->HasOverlapMode());
    EXPECT_TRUE(details->HasShutter());
    // The shutter bit must reach the control as well as the detail, since the two are separate
    // objects.
    EXPECT_TRUE(camera->GetShutterControl()->CanControlShutter());
}

TEST_F(VexaCameraZelkTest, TheModelTableGivesTheShutterSpeedAndTheColumnRepair)
{
    struct Row
    {
        std::string description;
        bool speed;
        bool repair;
    };
    // The last two rows show that the description is compared whole and with its case: a
    // lower-case name and a name with one digit more get neither feature.
    const Row rows[] = {
        {ZelkSpeedShutterModel, true, false},
        {ZelkColumnRepairModel, false, true},
        {"zelk camera 37", false, false},
        {"Zelk Camera 370", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        Fresh();
        zelk->block.description = row.description;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        EXPECT_EQ(camera->GetShutterControl()->CanSetShutterSpeed(), row.speed);
        EXPECT_EQ(Is<ColumnRepair>(camera->GetColumnRepair()), row.repair);
    }
}

TEST_F(VexaCameraZelkTest, HandshakeProbesUntilContactAndDrainsOnlyAfterAFailedRound)
{
    constexpr int Silent = SimZelkStartup::Silent;
    constexpr int Contact = SimZelkStartup::Contact;
    // A round has six probes, and a second round follows if the first brings no contact. The large
    // read stands between the rounds, so two failed rounds send 12 probes but make only one such
    // read.
    struct Row
    {
        const char* name;
        std::vector<int> probes;   // per probe
        bool init;
        int probesSent;
        int flushReads;   // 1,000,000-byte reads
        std::vector<int> sleepsBeforeBlock;   // after the two 200 ms of the set-up
    };
    // Each probe sleeps 50 ms. A wrong answer adds one more 50 for reading it away, which is why
    // two probes give three sleeps in the third row.
    const Row rows[] = {
        {"first probe answers", {Contact}, true, 1, 0, {50}},
        {"two silent, the third answers", {Silent, Silent, Contact}, true, 3, 0, {50, 50, 50}},
        {"three wrong words", {3, Contact}, true, 2, 0, {50, 50, 50}},
        {"both rounds fail",
         {Silent, Silent, Silent, Silent, Silent, Silent},
         false,
         12,
         1,
         {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // Probes beyond the row's list answer with contact. The script belongs to the probe's
        // place in the round, so six silent entries silence the second round too.
        for (int i = 0; i < SimZelkStartup::Probes; ++i)
            zelk->probes[i] = i < static_cast<int>(row.probes.size()) ? row.probes[i] : Contact;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        EXPECT_EQ(camera->IsInit(), row.init);
        EXPECT_EQ(CommandCount(EchoCommand), row.probesSent);
        const std::vector<uint32_t> reads = ParallelReads();
        EXPECT_EQ(std::count(reads.begin(), reads.end(), FlushBytes), row.flushReads);
        // No reset frames: nothing but the probes before the block.
        for (const auto& c : controller->Commands(SimFx2Transport::Parallel))
            EXPECT_NE(c.command, 0xFD);
        // Skips the two set-up sleeps and takes as many as the row expects. The minimum keeps the
        // end of the range inside the list if the start-up slept less often, and the comparison
        // then fails on length.
        std::vector<int> early(
            sleeps.Sleeps().begin() + 2,
            sleeps.Sleeps().begin() +
                std::min<long>(2 + static_cast<long>(row.sleepsBeforeBlock.size()),
                               static_cast<long>(sleeps.Sleeps().size())));
        EXPECT_EQ(early, row.sleepsBeforeBlock);
        if (!row.init) {
            EXPECT_EQ(CommandCount(0x01), 0);
            // Even a failed handshake must put back the longer time-out of 2000, since the short
            // one was meant for the probes only.
            EXPECT_EQ(ParallelTimeouts().back(), 2000);
        }
    }
}

TEST_F(VexaCameraZelkTest, AWrongAnswerIsFollowedByTheReadsThatDrainIt)
{
    // The first probe is answered with three wrong words instead of its echo.
    zelk->probes[0] = 3;
    Platform::ScopedSleepRecorder sleeps;
    Make();
    ASSERT_TRUE(camera->IsInit());
    // Probe 1: its read and three further ones (two words, then an empty bus); probe 2: one.
    const std::vector<uint32_t> reads = ParallelReads();
    // Four reads belong to the first probe and one to the second, each of two bytes, that is one
    // word. The fourth read finds nothing, and that is what tells the camera that the bus is
    // empty.
    const std::vector<uint32_t> twoBytes(reads.begin(), reads.begin() + 5);
    EXPECT_EQ(twoBytes, (std::vector<uint32_t>{2, 2, 2, 2, 2}));
    // The second probe sends the next byte of the list rather than repeating the first, so a late
    // answer to the first probe cannot pass for an answer to the second.
    EXPECT_EQ(zelk->ProbesSeen(),
              (std::vector<uint8_t>{SimZelkStartup::ProbeBytes[0], SimZelkStartup::ProbeBytes[1]}));
}

TEST_F(VexaCameraZelkTest, ABlockWithoutItsSpareWordFailsTheStartUp)
{
    // Holds back just the last word. The camera must read it although it carries no value for the
    // details, and its absence fails the start-up before the application start 0x2C is sent.
    zelk->block.wordLimit = static_cast<int>(zelk->BlockWords().size()) - 1;
    Platform::ScopedSleepRecorder sleeps;
    Make();
    EXPECT_FALSE(camera->IsInit());
    EXPECT_EQ(CommandCount(0x2C), 0);
}

TEST_F(VexaCameraZelkTest, TheApplicationStartWaitsWhileTheCameraAnswersW)
{
    struct Row
    {
        const char* name;
        int waits;
        int final;
        bool init;
        bool timeoutLogged;
    };
    // A final of -1 means that no letter follows the W answers. In the last row the W answers use
    // up all reads the camera allows itself, and only this case logs the time-out; the failed read
    // after two W answers ends the wait early.
    const Row rows[] = {
        {"W then I", 1, 'I', true, false},
        {"X", 0, 'X', false, false},
        {"a failed read", 2, -1, false, false},
        {"endless W", VexaCameraZelk::AppInitReadLimit, -1, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        zelk->appWaits = row.waits;
        zelk->appFinal = row.final;
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        EXPECT_EQ(camera->IsInit(), row.init);
        EXPECT_EQ(log.Contains("VexaCameraZelk - AppInit Timeout"), row.timeoutLogged);
        // The identity is asked only once the application runs.
        EXPECT_EQ(zelk->IdentityRequests(), row.init ? 2 : 1);
    }
}

TEST_F(VexaCameraZelkTest, AnIdentityNeverAnsweredLeavesFlagsAndSerialZero)
{
    // Far more silences than the 12 requests counted below, so no retry can ever get an answer.
    // The start-up must succeed all the same.
    zelk->identitySilences = 1000;
    Platform::ScopedSleepRecorder sleeps;
    Make();
    ASSERT_TRUE(camera->IsInit());
    EXPECT_EQ(camera->GetFlags(), 0);
    EXPECT_STREQ(camera->GetCameraDetails()->GetSerialNumber(), "0");
    // Two asks of five reads each; every empty read recovers, sends the frame again and waits
    // 500 ms, then the ask waits 100 ms.
    EXPECT_EQ(zelk->IdentityRequests(), 2 * (1 + 5));
    // The usual four sleeps come first, then a pair of 500 and 100 for each of the ten reads, 24
    // in all.
    std::vector<int> expected = {200, 200, 50, 200};
    for (int read = 0; read < 2 * 5; ++read) {
        expected.push_back(500);
        expected.push_back(100);
    }
    ASSERT_GE(sleeps.Sleeps().size(), expected.size());
    EXPECT_EQ(std::vector<int>(sleeps.Sleeps().begin(),
                               sleeps.Sleeps().begin() + static_cast<long>(expected.size())),
              expected);
    // Each recovery loads the parallel mode again (one start-up load, ten recoveries, and
    // those of the parts' own first exchanges, which find no answer either).
    EXPECT_GE(ModeBlocks().size(), 11u);
}

TEST_F(VexaCameraZelkTest, TextsAreBoundedAndReadToTheirTerminator)
{
    {
        SCOPED_TRACE("150 characters");
        zelk->block.description = std::string(150, 'd');
        // Differs from the usual width of 640. If the camera stopped reading the text at 99
        // characters, the values after it would be taken from the wrong words.
        zelk->block.width = 765;
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        EXPECT_EQ(std::string(camera->GetCameraDetails()->GetDescription()), std::string(99, 'd'));
        EXPECT_STREQ(camera->GetCameraDetails()->GetManufacturer(), "Corvan");
        EXPECT_EQ(camera->GetCameraDetails()->GetWidth(), 765);
        EXPECT_TRUE(log.Contains("Desc: " + std::string(99, 'd')));
        // The log line must use the shortened text too; a run of 100 characters would show that
        // the full one had been written.
        EXPECT_FALSE(log.Contains(std::string(100, 'd')));
    }
    {
        SCOPED_TRACE("no terminator in 300 words");
        Fresh();
        zelk->block.description = std::string(300, 'd');
        zelk->block.unterminatedDescription = true;
        // What the camera reads before it gives up: the protocol and 256 characters.
        zelk->block.wordLimit = 2 + VexaCameraZelk::TextLimit;
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        EXPECT_FALSE(camera->IsInit());
        EXPECT_TRUE(log.Contains("VexaCameraZelk - Text Too Long"));
        // The camera gives up while still reading the text, before the line with the description
        // is written.
        EXPECT_FALSE(log.Contains("Desc:"));
    }
}

TEST_F(VexaCameraZelkTest, RecoveryResetsTheTimeoutsAndTheModeThenDrains)
{
    Platform::ScopedSleepRecorder sleeps;
    Make();
    ASSERT_TRUE(camera->IsInit());
    // Counts the voltage requests. It must end at two: the one that got no answer and the one sent
    // again after the recovery.
    int asked = 0;
    controller->Respond(
        SimFx2Transport::Parallel, VoltageMonitorZelk::Command,
        [&asked](const VexaSim::SimFx2CameraCommand&) {
            // Silent the first time; then two words.
            return ++asked == 1 ? std::vector<uint8_t>{} : std::vector<uint8_t>{1, 0, 0xFF, 0x0F};
        });
    // Drops the start-up's traffic, which contains time-outs and a mode load of its own that the
    // search below could find instead.
    device->bridge->ClearCommands();

    float volts = 0;
    EXPECT_TRUE(camera->GetVoltageMonitor()->GetVoltage(&volts));
    EXPECT_GT(volts, 0.0f);
    EXPECT_EQ(asked, 2);

    // The recovery's bridge traffic, from its first time-out on (the workers' traffic may
    // come before it, never inside: the voltage read holds the I/O lock).
    const std::vector<VexaSim::SimBridgeCommand> commands = device->bridge->Commands();
    // Command 12 sets a time-out, with the direction in the sub-code. The value 100 on sub-code 1
    // is the first step of the recovery and marks where it begins.
    auto first = std::find_if(commands.begin(), commands.end(), [](const auto& c) {
        return c.command == 12 && c.subCode == 1 && c.value == 100;
    });
    ASSERT_NE(first, commands.end());
    // The steps below are read by position, so the list must reach far enough past the first one.
    ASSERT_GE(commands.end() - first, 6);
    EXPECT_EQ(first[1].command, 12);
    EXPECT_EQ(first[1].subCode, 1);
    // The order matters: both time-outs go to 1000, then command 8 loads the mode with its 152
    // bytes, and only then does the drain read from the bus.
    EXPECT_EQ(first[1].value, 1000);
    EXPECT_EQ(first[2].command, 12);
    EXPECT_EQ(first[2].subCode, 0);
    EXPECT_EQ(first[2].value, 1000);
    EXPECT_EQ(first[3].command, 8);
    EXPECT_EQ(first[3].payload.size(), 152u);
    EXPECT_EQ(first[4].command, 9);
    // The length is split into two 16-bit halves, the upper one in value. Here they are 0 and
    // 8192.
    EXPECT_EQ(static_cast<uint32_t>(first[4].value) << 16 | first[4].value2, 8192u);
    // The drain's read failed (nothing queued), so the frame went once more.
    EXPECT_NE(std::find(sleeps.Sleeps().begin(), sleeps.Sleeps().end(), 500),
              sleeps.Sleeps().end());
}

TEST_F(VexaCameraZelkTest, AWheelIsPolledOnceTheCameraStartedAndAnExposureRunsBesideItAndTheCooler)
{
    zelk->block.capabilities = 0x1200;
    // The observer is called for commands of the worker threads too, so the counters are changed
    // and read only under this mutex.
    std::mutex mutex;
    std::condition_variable seen;
    int coolerStatus = 0;
    int wheelStatus = 0;
    controller->SetObserver([&](const VexaSim::SimFx2CameraCommand& c) {
        std::lock_guard<std::mutex> hold(mutex);
        if (c.command == VexaSim::SimFx2CoolerModel::StatusCommand)
            ++coolerStatus;
        if (c.command == VexaSim::SimFx2WheelModel::StatusCommand)
            ++wheelStatus;
        seen.notify_all();
    });
    {
        Platform::ScopedSleepRecorder sleeps;
        Make();
    }
    ASSERT_TRUE(camera->IsInit());
    EXPECT_TRUE(Is<FilterWheelZelk>(camera->GetFilterWheel()));
    {
        // The wheel's constructor reads its status and refreshes it once; more come only from its
        // worker, which
        // polls once the camera told it to start updating.
        std::unique_lock<std::mutex> hold(mutex);
        // The condition is tested before waiting, so polls that came earlier are not missed. More
        // than two wheel polls are asked for because the constructor accounts for two by itself.
        // The 20 seconds only bound a failing run.
        ASSERT_TRUE(seen.wait_for(hold, std::chrono::seconds(20),
                                  [&] { return coolerStatus > 0 && wheelStatus > 2; }));
    }
    // An exposure among the workers' polls: each exchange under the I/O lock, so the image
    // arrives whole.
    VexaSim::SimFx2ImageSpec spec;
    spec.width = 640;
    spec.height = 480;
    controller->Image().Arm(spec);
    std::string problem;
    // The image check after this would show words lost to or mixed with a poll, as cooler and
    // wheel use the same parallel bus.
    ASSERT_TRUE(RunExposure(camera.get(), 0.0f, &problem)) << problem;
    EXPECT_EQ(PatternMismatches(camera.get(), 0, 0), 0);

    camera.reset();   // both workers joined before any part goes (ASan-clean)
    // The observer refers to locals of this test, so it must be gone before they are. It is
    // removed after the camera, when no worker can send a command any more.
    controller->SetObserver(nullptr);
}

TEST_F(VexaCameraZelkTest, ExposuresFromPowerUpPublishThePattern)
{
    {
        Platform::ScopedSleepRecorder sleeps;
        Make();
    }
    ASSERT_TRUE(camera->IsInit());
    ASSERT_EQ(camera->GetCameraDetails()->GetWidth(), 640);
    // Both exposures run on the same camera, so the second also shows that the first left it ready
    // for use: idle, and with nothing of the old image on the bus.
    for (float seconds : {0.0f, 0.1f}) {
        SCOPED_TRACE(seconds);
        VexaSim::SimFx2ImageSpec spec;
        spec.width = 640;
        spec.height = 480;
        // Forgets the read-out of the previous pass, so that exactly one is expected each time.
        controller->Image().ClearReadOuts();
        controller->Image().Arm(spec);
        std::string problem;
        ASSERT_TRUE(RunExposure(camera.get(), seconds, &problem)) << problem;

        IExposureInfo* info = camera->GetExposureInfo();
        EXPECT_TRUE(info->GetIsImageReady());
        EXPECT_FALSE(info->GetImageFailed());
        EXPECT_EQ(info->GetExposureState(), ExposureState::Idle);
        EXPECT_EQ(info->GetImageInfo()->GetWidth(), 640);
        EXPECT_EQ(info->GetImageInfo()->GetHeight(), 480);
        EXPECT_EQ(PatternMismatches(camera.get(), 0, 0), 0);
        const auto readOuts = controller->Image().ReadOuts();
        ASSERT_EQ(readOuts.size(), 1u);
        EXPECT_EQ(readOuts[0].width, 640);
        EXPECT_EQ(readOuts[0].height, 480);
        EXPECT_EQ(readOuts[0].xBin, 1);
        EXPECT_EQ(readOuts[0].yBin, 1);
        // The camera took the whole image off the bus and left no rest that the next reply would
        // begin with.
        EXPECT_EQ(controller->Image().Delivered(), controller->Image().Size());
    }
}

TEST_F(VexaCameraZelkTest, TheColumnRepairReadsItsListUnderTheIOLock)
{
    zelk->block.description = ZelkColumnRepairModel;
    ProbedZelk* self = nullptr;
    // Atomic because the probe thread writes the one and the building thread the other, and both
    // are read at the end.
    std::atomic<int> probes{0};
    std::atomic<int> lockedOut{0};
    const std::thread::id builder = std::this_thread::get_id();
    // At each call of the building thread while the EEPROM pointer stands at the repair list
    // (its read is next), a probe thread tries the camera's I/O lock.
    bus.SetCallHook([&](const VexaSim::SimCall&) {
        // Calls from worker threads do not count, since the question is whether the builder holds
        // the lock. Before the camera has made itself known there is no lock to try.
        if (std::this_thread::get_id() != builder || self == nullptr)
            return;
        const int pointer =
            Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { return i2c.EepromPointer(); });
        if (pointer != ColumnRepairConstants::EEPStartAddress)
            return;
        ICameraIO* io = static_cast<VexaCameraBase*>(self)->CameraIO();
        ++probes;
        // The attempt needs a thread of its own: one made by the builder would say nothing about
        // whether others are kept out if the lock lets its owner in again.
        std::thread probe([&] {
            if (io->TryLock())
                io->Unlock();
            else
                ++lockedOut;
        });
        // Waits before the hook returns, so the probe never holds the lock when the builder goes
        // on, and the local it refers to is still there.
        probe.join();
    });
    std::unique_ptr<ProbedZelk> probed;
    {
        Platform::ScopedSleepRecorder sleeps;
        probed = std::make_unique<ProbedZelk>(Device(), &self);
    }
    // The hook refers to locals of this test and is needed only while the camera is being made.
    bus.SetCallHook(nullptr);
    ASSERT_TRUE(probed->IsInit());
    EXPECT_TRUE(Is<ColumnRepair>(probed->GetColumnRepair()));
    // Without this the next check would also pass if the list had never been read, as zero equals
    // zero.
    EXPECT_GT(probes.load(), 0);
    EXPECT_EQ(lockedOut.load(), probes.load());
    // This camera is not the fixture's own, so Finish does not see it and its release check is
    // repeated here.
    const int released = bus.CountCalls(SimCallKind::ReleaseInterface);
    probed.reset();
    EXPECT_GT(bus.CountCalls(SimCallKind::ReleaseInterface), released);
}

TEST_F(VexaCameraZelkTest, EachZelkProductStartsAsTheFamily)
{
    // The explicit type gives both elements the same type as the parameter of Fresh, so nothing is
    // narrowed.
    for (uint16_t productID : {uint16_t{0xDF29}, uint16_t{0xDF2B}}) {
        SCOPED_TRACE(productID);
        Fresh(productID);
        Platform::ScopedSleepRecorder sleeps;
        Make();
        EXPECT_TRUE(camera->IsInit());
        EXPECT_EQ(camera->GetDeviceType(), USBDeviceTypeZelk);
    }
}
