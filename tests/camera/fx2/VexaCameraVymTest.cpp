/*
 * Runs the start-up of VexaCameraVym against a simulated controller on the I2C transport and
 * checks each stage in turn: echo handshake, information block, application start and identity.
 * The controller is scripted after Power and before the camera is made, since the stages run while
 * it is being made. Most checks compare the commands the controller saw and the recorded sleeps,
 * which together show how far the start-up came and how often it tried again. The last two tests
 * call the recovery of a running camera directly, once where the product refuses it and once where
 * it is carried out.
 */
#include "camera/fx2/VexaCameraVym.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/IVexaCameraDetails.h"
#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/cooling/ITemperatureControl.h"
#include "camera/controls/preview/PreviewControlEmpty.h"
#include "exposure/records/IExposureSettings.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Gpif.h"
#include "support/camera/Fx2FamilyFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using Echo = VexaSim::SimFx2StartupModel::Echo;
using AppInit = VexaSim::SimFx2StartupModel::AppInit;
using VexaSim::SimFx2Transport;

namespace {

class VexaCameraVymTest : public Fx2FamilyFixture
{
protected:
    // Script runs between Power and Make, the one moment when the controller exists and the camera
    // has not yet spoken to it.
    VexaCameraVym& Start(uint16_t productID = 0)
    {
        Power(VexaCameraType::CameraTypeVym, productID);
        Script();
        return Make<VexaCameraVym>();
    }
    // What the test changes in the controller before the camera is made.
    virtual void Script() {}

    // Counts how often the controller saw one command. The list starts over with each Power, so
    // rows in a loop can expect plain numbers such as 1 instead of differences.
    int Commands(int command)
    {
        int n = 0;
        for (const auto& c : rig->Controller().Commands(SimFx2Transport::I2C))
            n += c.command == command ? 1 : 0;
        return n;
    }
    // Returns the first n recorded sleeps and drops later ones, which the start-up check does not
    // concern. If fewer were recorded the result is shorter and the comparison fails. The record
    // runs on across Power, so this suits only checks on the first camera of a test.
    std::vector<int> SleepsBefore(size_t n)
    {
        std::vector<int> all = sleeps.Sleeps();
        if (all.size() > n)
            all.resize(n);
        return all;
    }
};

}   // namespace

TEST_F(VexaCameraVymTest, TheStartUpFillsTheDetailsFromTheInformationBlock)
{
    Power(VexaCameraType::CameraTypeVym);
    VexaSim::SimFx2StartupModel::Information info;
    info.protocol = 0x0203;
    info.description = "Vym 1392";
    info.manufacturer = "Corvan";
    // Bits 0, 1, 3 and 6 are set, giving FIFO, interlacing, preview and overlap below. Bits 2 and
    // 4 stay clear, so the external trigger and sub-sampling must come out false.
    info.capabilities = 0x01 | 0x02 | 0x08 | 0x40;
    info.width = 1391;   // the wire carries 1392 and 1040
    info.height = 1039;
    // Hundredths again: 645 becomes 6.45 and 820 becomes 8.2.
    info.xPixelSize = 645;
    info.yPixelSize = 820;
    info.xBinMax = 3;
    info.yBinMax = 5;
    Startup().SetInformation(info);
    Startup().SetIdentity(5, 12345);
    auto& camera = Make<VexaCameraVym>();

    ASSERT_TRUE(camera.IsInit());
    const IVexaCameraDetails* details = camera.GetCameraDetails();
    EXPECT_EQ(details->GetProtocol(), 0x0203);
    EXPECT_STREQ(details->GetDescription(), "Vym 1392");
    EXPECT_STREQ(details->GetManufacturer(), "Corvan");
    EXPECT_EQ(details->GetWidth(), 1391);
    EXPECT_EQ(details->GetHeight(), 1039);
    EXPECT_FLOAT_EQ(details->GetXPixelSize(), 6.45f);
    EXPECT_FLOAT_EQ(details->GetYPixelSize(), 8.2f);
    EXPECT_EQ(camera.GetExposureSettings()->GetXBinMax(), 3);
    EXPECT_EQ(camera.GetExposureSettings()->GetYBinMax(), 5);
    // The exposure settings start out with the full frame, so their counts equal the width and
    // height from the block.
    EXPECT_EQ(camera.GetExposureSettings()->GetXNum(), 1391);
    EXPECT_EQ(camera.GetExposureSettings()->GetYNum(), 1039);
    EXPECT_EQ(camera.GetFlags(), 5);
    EXPECT_STREQ(details->GetSerialNumber(), "12345");
    EXPECT_TRUE(details->HasFIFO());
    EXPECT_TRUE(details->GetIsInterlaced());
    EXPECT_FALSE(details->HasExternalTrigger());
    EXPECT_TRUE(details->CanPreview());
    EXPECT_FALSE(details->CanSubSample());
    EXPECT_TRUE(details->CanOverlap());
    EXPECT_TRUE(details->HasOverlapMode());

    // The fixed details of the family.
    EXPECT_FALSE(details->CanDoContinuousExposures());
    EXPECT_TRUE(details->CanSwitchAmplifier());
    EXPECT_TRUE(details->EnableAmpBeforeLongExposure());
    EXPECT_FALSE(details->DisableAmpAfterClearCCD());
    EXPECT_TRUE(details->DisableAmpAfterExposure());
    EXPECT_FALSE(details->CanAbortExposureBeforeDownload());
    EXPECT_EQ(details->ClearVRegMS(), 2000);
    EXPECT_EQ(details->AdjustExposureTimeout(1000), 1000);
    EXPECT_FLOAT_EQ(details->CameraTimedExposureLimit(), 2.4f);
    EXPECT_FALSE(details->Has8BitMode());
    EXPECT_FALSE(details->HasGuidePort());
    EXPECT_FALSE(details->HasGPIO());
    EXPECT_FALSE(details->HasFilterWheel());
    EXPECT_FALSE(details->HasShutter());
    EXPECT_FALSE(camera.GetTemperatureControl()->HasWindowHeater());

    // Port, buses, handshake on the first probe, block, application start.
    EXPECT_EQ(SleepsBefore(5), (std::vector<int>{200, 200, 50, 200, 1000}));
    // Contact on the first probe means that the controller is never reset and no second echo is
    // sent.
    EXPECT_EQ(Startup().ResetsSeen(), 0);
    EXPECT_EQ(Startup().EchoesSeen(), 1);
    EXPECT_TRUE(log.Contains("VexaCameraVym"));
}

TEST_F(VexaCameraVymTest, SerialNumbersAreSignedAndFlagsTakeFourBytes)
{
    // The flags 0x80000001 need all four bytes: the lower two alone would give 1. The serial
    // 0xFFFF must come out as -1, while 0x3039 is 12345 under either reading.
    struct Row
    {
        uint32_t flags;
        uint16_t serial;
        int expectedFlags;
        const char* expectedSerial;
    };
    for (const Row& row : std::vector<Row>{
             {5, 0x3039, 5, "12345"}, {0x80000001u, 0xFFFF, static_cast<int>(0x80000001u), "-1"}}) {
        SCOPED_TRACE(row.expectedSerial);
        Power(VexaCameraType::CameraTypeVym);
        Startup().SetIdentity(row.flags, row.serial);
        auto& camera = Make<VexaCameraVym>();
        ASSERT_TRUE(camera.IsInit());
        EXPECT_EQ(camera.GetFlags(), row.expectedFlags);
        EXPECT_STREQ(camera.GetCameraDetails()->GetSerialNumber(), row.expectedSerial);
    }
}

TEST_F(VexaCameraVymTest, TheEchoHandshakeTriesEveryProbeAfterResettingTheController)
{
    // The first probe goes out alone. If it brings no contact the controller is reset in five
    // passes, and up to five more probes follow, which makes six echoes at most. A success shows
    // in the sleeps as the block's 200 ms at the end; without contact that entry is missing.
    struct Row
    {
        const char* name;
        std::vector<Echo> script;
        bool init;
        int resets;
        int echoes;
        std::vector<int> sleeps;   // after the two set-up sleeps, up to the block's 200 ms
    };
    const Echo silent{Echo::Silent, 0};
    // One sleep of 20 ms for each of the five reset passes.
    const std::vector<int> resetPasses(5, 20);
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // For contact on the third probe the sleeps are 50 for the first probe, five times 20 for the
    // resets, 50 and 50 for probes two and three, then 200 for the block. A wrong answer costs one
    // more 50 before the resets, spent on reading the wrong words away.
    const std::vector<Row> rows = {
        {"contact on the first probe", {}, true, 0, 1, {50, 200}},
        {"contact on the third probe",
         {silent, silent},
         true,
         5,
         3,
         join(join({50}, resetPasses), {50, 50, 200})},
        {"three wrong words are read away",
         {{Echo::Wrong, 3}},
         true,
         5,
         2,
         join(join({50, 50}, resetPasses), {50, 200})},
        {"no contact at all", std::vector<Echo>(6, silent), false, 5, 6,
         join(join({50}, resetPasses), {50, 50, 50, 50, 50})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Power(VexaCameraType::CameraTypeVym);
        Startup().ScriptEcho(row.script);
        // The recorder is not emptied between rows, so the sleeps so far are counted and skipped
        // below, together with the two set-up sleeps of this camera.
        std::vector<int> before = sleeps.Sleeps();
        auto& camera = Make<VexaCameraVym>();

        EXPECT_EQ(camera.IsInit(), row.init);
        EXPECT_EQ(Startup().ResetsSeen(), row.resets);
        EXPECT_EQ(Startup().EchoesSeen(), row.echoes);
        std::vector<int> seen(sleeps.Sleeps().begin() + static_cast<long>(before.size()) + 2,
                              sleeps.Sleeps().end());
        // Cuts off what follows the checked part. A list that is too short is left as it is and
        // fails the comparison.
        if (seen.size() > row.sleeps.size())
            seen.resize(row.sleeps.size());
        EXPECT_EQ(seen, row.sleeps);
        if (!row.init) {
            // Only the parts made before the start-up exist; the bus waits 2 s from now on.
            EXPECT_NE(camera.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
            EXPECT_NE(camera.GetPreviewControl(), &PreviewControlEmpty::App);
            EXPECT_EQ(camera.GetExposureInfo(), nullptr);
            EXPECT_EQ(Commands(0x0A), 0);
            EXPECT_EQ(rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Timeout(); }),
                      2000);
        }
        // Each 0x40 read after a reset is refused by the controller, which has nothing to say.
        EXPECT_EQ(Commands(0xFD), row.resets);
    }
}

TEST_F(VexaCameraVymTest, TheApplicationStartWaitsForIAndFailsOnAnythingElse)
{
    struct Row
    {
        const char* name;
        AppInit appInit;
        bool init;
    };
    const std::vector<Row> rows = {
        {"I at once", {0, 'I', false}, true},
        {"W W I", {2, 'I', false}, true},
        {"X", {0, 'X', false}, false},
        {"a failed read", {1, std::nullopt, false}, false},
        {"W for ever", {0, std::nullopt, true}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Power(VexaCameraType::CameraTypeVym);
        Startup().SetAppInit(row.appInit);
        auto& camera = Make<VexaCameraVym>();
        EXPECT_EQ(camera.IsInit(), row.init);
        // Only the endless W uses up the reads and logs the time-out; a wrong letter or a failed
        // read ends the wait at once without that line.
        EXPECT_EQ(log.Contains("VexaCameraVym - AppInit Timeout"), row.appInit.endless);
        // The identity is asked only after a confirmed start.
        EXPECT_EQ(Commands(0x3E), row.init ? 1 : 0);
    }
}

TEST_F(VexaCameraVymTest, TextsAreReadToTheirEndAndKeptTo99Characters)
{
    Power(VexaCameraType::CameraTypeVym);
    VexaSim::SimFx2StartupModel::Information info;
    // 99 characters are kept, but all 150 and the NUL must be taken off the bus. Otherwise the
    // rest would run into the manufacturer, and the width would be read from the wrong place.
    info.description = std::string(150, 'd');
    info.manufacturer = "Right after";
    Startup().SetInformation(info);
    auto& camera = Make<VexaCameraVym>();
    ASSERT_TRUE(camera.IsInit());
    EXPECT_EQ(std::string(camera.GetCameraDetails()->GetDescription()), std::string(99, 'd'));
    EXPECT_STREQ(camera.GetCameraDetails()->GetManufacturer(), "Right after");
    EXPECT_EQ(camera.GetCameraDetails()->GetWidth(), info.width);

    // No NUL within 256 bytes: the start-up gives up rather than read on for ever, and leaves
    // the rest of the block unread.
    Power(VexaCameraType::CameraTypeVym);
    // Announced before the camera is made, because the simulated bus reports the unread rest of
    // the block as a violation, which this case brings about on purpose.
    ExpectViolation("reply bytes queued on the parallel bus and never read");
    info.description = std::string(300, 'd');
    Startup().SetInformation(info);
    EXPECT_FALSE(Make<VexaCameraVym>().IsInit());
    EXPECT_TRUE(log.Contains("VexaCameraVym - Text Too Long"));
    // The application start 0x2C is never sent once the block has failed.
    EXPECT_EQ(Commands(0x2C), 0);
}

TEST_F(VexaCameraVymTest, AShortInformationBlockFailsTheStartUp)
{
    Power(VexaCameraType::CameraTypeVym);
    Startup().CutInformationAfter(9);
    // The reader sends the request again after the short read, and the camera gives up part
    // way through the second copy.
    ExpectViolation("reply bytes queued on the parallel bus and never read");
    auto& camera = Make<VexaCameraVym>();
    EXPECT_FALSE(camera.IsInit());
    EXPECT_EQ(Commands(0x2C), 0);
}

TEST_F(VexaCameraVymTest, AnUnansweredIdentityLeavesFlagsAndSerialZero)
{
    Power(VexaCameraType::CameraTypeVym);
    Startup().SilenceIdentity(-1);
    std::vector<int> before = sleeps.Sleeps();
    auto& camera = Make<VexaCameraVym>();
    ASSERT_TRUE(camera.IsInit());
    EXPECT_EQ(camera.GetFlags(), 0);
    EXPECT_STREQ(camera.GetCameraDetails()->GetSerialNumber(), "0");
    // Five reads, each failed read repeated once after the command was sent again.
    EXPECT_EQ(Commands(0x3E), 6);
    std::vector<int> expected = {200, 200, 50, 200, 1000};
    // Each of the five reads adds the 500 ms wait after the repeated command and the 100 ms pause
    // of the retry loop, so ten sleeps follow the five of a normal start-up.
    for (int i = 0; i < 5; ++i) {
        expected.push_back(500);
        expected.push_back(100);
    }
    EXPECT_EQ(SleepsBefore(expected.size()), expected);
    // During the start-up the camera is not yet allowed to re-initialise the bus.
    EXPECT_EQ(log.Count("*** USBRecoverFromError Not Allowed!! ***"), 5u);
}

TEST_F(VexaCameraVymTest, TheHeaterProductHasAHeaterAndNoRecovery)
{
    auto& camera = Start(VexaCameraVym::HeaterProductID);
    ASSERT_TRUE(camera.IsInit());
    EXPECT_TRUE(camera.GetTemperatureControl()->HasWindowHeater());
    // The hook runs inside the I/O lock of the transfer that failed; the cooler's thread waits.
    camera.CameraIO()->Lock();
    // Cleared only once the lock is held, so that the trace holds the traffic of the recovery call
    // and not a transfer another thread had under way.
    bus.ClearTrace();
    log.Clear();
    // The call returns true even though the recovery is refused; the refusal shows only in the
    // missing bulk transfers and in the log.
    EXPECT_TRUE(camera.USBRecoverFromError(false));
    EXPECT_EQ(bus.CountCalls(VexaSim::SimCallKind::BulkTransfer), 0);
    camera.CameraIO()->Unlock();
    EXPECT_TRUE(log.Contains("*** USBRecoverFromError ***"));
    EXPECT_TRUE(log.Contains("*** USBRecoverFromError Not Allowed!! ***"));
}

TEST_F(VexaCameraVymTest, RecoveryResendsTheParallelModeAndDrainsTheBus)
{
    auto& camera = Start();
    ASSERT_TRUE(camera.IsInit());
    camera.CameraIO()->Lock();
    // Counted under the lock, so the difference of two below belongs to the recovery alone.
    const size_t modes =
        rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Modes().size(); });
    rig->Controller().QueueReply({1, 2, 3});   // stale words the drain must take away
    log.Clear();

    EXPECT_TRUE(camera.USBRecoverFromError(false));
    camera.CameraIO()->Unlock();
    EXPECT_TRUE(log.Contains("*** VexaCameraVym::AttemptReconnect ***"));
    // List mode 1 and the named block 0, sent again although it was in force.
    EXPECT_EQ(rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Modes().size(); }),
              modes + 2);
    EXPECT_EQ(rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.BytesQueued(); }), 0u);
}
