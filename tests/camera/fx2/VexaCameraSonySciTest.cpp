/*
 * Brings up a VexaCameraSonySci against a simulated FX2 board and checks what the start-up leaves
 * behind: details, exposure limits, flags, serial number, controls and log lines. A test powers
 * the board, scripts the controller's answers through Startup() and only then makes the camera,
 * because the start-up exchanges run while it is being made and a later script would come too
 * late. Faults are put into single steps to tell those that end the start-up from those that
 * merely leave a default in place. The last test works on a running camera and calls its recovery
 * by hand under the I/O lock.
 */
#include "camera/fx2/VexaCameraSonySci.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/IVexaCameraDetails.h"
#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/cooling/ITemperatureControl.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2Spi.h"
#include "support/camera/Fx2FamilyFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using AppInit = VexaSim::SimFx2StartupModel::AppInit;
using Information = VexaSim::SimFx2StartupModel::Information;

namespace {

class VexaCameraSonySciTest : public Fx2FamilyFixture
{
protected:
    // Powers the board anew on each call, so a loop can call it once per row and each camera meets
    // only its own block.
    VexaCameraSonySci& StartWith(const Information& info)
    {
        Power(VexaCameraType::CameraTypeSonySci);
        Startup().SetInformation(info);
        return Make<VexaCameraSonySci>();
    }
    // Counts what has crossed the SPI bus since the board was powered. Zero shows that the
    // start-up stopped before it spoke to the camera's controller.
    size_t SpiTransactions()
    {
        return rig->Board().WithSpi(
            [](VexaSim::SimFx2Spi& spi) { return spi.Transactions().size(); });
    }
};

}   // namespace

TEST_F(VexaCameraSonySciTest, TheBlockTheIdentityAndTheFixedDetails)
{
    Power(VexaCameraType::CameraTypeSonySci);
    Information info;
    info.protocol = 0x0107;
    info.level = 1;
    info.description = "Sony 640";
    info.manufacturer = "Corvan";
    info.width = 640;
    info.height = 480;
    // Pixel sizes travel as whole hundredths: 740 becomes 7.4 and 745 becomes 7.45. The two differ
    // so that swapped axes would show, as do the bin limits 2 and 3.
    info.xPixelSize = 740;
    info.yPixelSize = 745;
    info.xBinMax = 2;
    info.yBinMax = 3;
    Startup().SetInformation(info);
    // 0xFFFE reads as 65534 unsigned but as -2 signed, so this serial tells the two readings
    // apart. The flags 0x1234 are 4660 in decimal, the second number of the "Serial:" line in the
    // log.
    Startup().SetIdentity(0x1234, 0xFFFE);
    auto& camera = Make<VexaCameraSonySci>();

    ASSERT_TRUE(camera.IsInit());
    const IVexaCameraDetails* details = camera.GetCameraDetails();
    EXPECT_EQ(details->GetProtocol(), 0x0107);
    EXPECT_STREQ(details->GetDescription(), "Sony 640");
    EXPECT_STREQ(details->GetManufacturer(), "Corvan");
    EXPECT_EQ(details->GetWidth(), 640);
    EXPECT_EQ(details->GetHeight(), 480);
    EXPECT_FLOAT_EQ(details->GetXPixelSize(), 7.4f);
    EXPECT_FLOAT_EQ(details->GetYPixelSize(), 7.45f);
    EXPECT_EQ(camera.GetExposureSettings()->GetXBinMax(), 2);
    EXPECT_EQ(camera.GetExposureSettings()->GetYBinMax(), 3);
    EXPECT_EQ(camera.GetFlags(), 0x1234);
    EXPECT_STREQ(details->GetSerialNumber(), "65534");   // unsigned
    EXPECT_TRUE(details->CanSwitchAmplifier());
    EXPECT_TRUE(details->DisableAmpAfterExposure());
    EXPECT_FALSE(details->HasFIFO());
    EXPECT_EQ(details->AdjustExposureTimeout(1000), 1000);
    EXPECT_FLOAT_EQ(details->CameraTimedExposureLimit(), 2.4f);

    for (const char* line : {"VexaCameraSonySci", "Serial: 65534 4660", "Desc:   Sony 640",
                             "Man:    Corvan", "Bin 2: 3", "Flags 0", "Guider\tTrue"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(log.Contains(line));
    }
}

TEST_F(VexaCameraSonySciTest, ABridgeThatIsNotReadyEndsTheStartUpBeforeAnySpiTraffic)
{
    Power(VexaCameraType::CameraTypeSonySci);
    rig->Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { i2c.SilenceEeprom(-1); });
    auto& camera = Make<VexaCameraSonySci>();
    EXPECT_FALSE(camera.BridgeReady());
    EXPECT_FALSE(camera.IsInit());
    EXPECT_EQ(SpiTransactions(), 0u);
    // After a start-up that ended early the control is still the shared empty object, so a caller
    // gets a usable pointer instead of null.
    EXPECT_EQ(camera.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
}

TEST_F(VexaCameraSonySciTest, CapabilityBitsSetTheFeatures)
{
    // Bit 0x0100 works in reverse: set, it takes the guide port away, and a word of zero has one.
    // 0x1E00 is 0x0200, 0x0400, 0x0800 and 0x1000 together and brings GPIO, window heater, 8-bit
    // mode and filter wheel; 0x0080 brings the shutter.
    struct Row
    {
        int capabilities;
        bool guidePort, gpio, heater, eightBit, wheel, shutter;
    };
    const std::vector<Row> rows = {
        {0x0100, false, false, false, false, false, false},
        {0x0000, true, false, false, false, false, false},
        {0x1E00, true, true, true, true, true, false},
        {0x0080, true, false, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.capabilities);
        Information info;
        info.capabilities = row.capabilities;
        auto& camera = StartWith(info);
        ASSERT_TRUE(camera.IsInit());
        const IVexaCameraDetails* details = camera.GetCameraDetails();
        EXPECT_EQ(details->HasGuidePort(), row.guidePort);
        EXPECT_EQ(details->HasGPIO(), row.gpio);
        EXPECT_EQ(camera.GetTemperatureControl()->HasWindowHeater(), row.heater);
        EXPECT_EQ(details->Has8BitMode(), row.eightBit);
        EXPECT_EQ(details->HasFilterWheel(), row.wheel);
        EXPECT_EQ(details->HasShutter(), row.shutter);
        // The detail flag and the control must agree: the shared empty wheel stands in exactly
        // when the block reports no wheel.
        EXPECT_EQ(camera.GetFilterWheel() != &FilterWheelEmpty::App, row.wheel);
    }
}

TEST_F(VexaCameraSonySciTest, TheClearTimeComesFromTheCameraAboveProtocolLevelOne)
{
    // The default is 300 ms with no clearing before the download. Above level 1 the camera asks
    // with command 0x91, and an answer replaces the time and also turns the clearing on; a failed
    // request leaves both defaults and the start-up still succeeds.
    struct Row
    {
        const char* name;
        int level;
        bool stall;
        bool always;
        int ms;
        int requests;
    };
    const std::vector<Row> rows = {
        {"level 1", 1, false, false, 300, 0},
        {"level 2", 2, false, true, 500, 1},
        {"level 2, a failed request", 2, true, false, 300, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Power(VexaCameraType::CameraTypeSonySci);
        Information info;
        info.level = row.level;
        Startup().SetInformation(info);
        // Set for the level 1 row too, so the 300 ms expected there shows that the camera never
        // asked. The two bytes give 1 * 256 + 244 = 500.
        Startup().SetClearVRegMs(500);   // 01 F4
        if (row.stall)
            Startup().StallOpcode(0x91, 1);
        auto& camera = Make<VexaCameraSonySci>();
        ASSERT_TRUE(camera.IsInit());
        EXPECT_EQ(camera.GetCameraDetails()->ClearVRegBeforeDownload(100000), row.always);
        EXPECT_EQ(camera.GetCameraDetails()->ClearVRegMS(), row.ms);
        // A stalled request does not reach the controller's command list, hence the count of 0 in
        // the last row.
        int seen = 0;
        for (const auto& c : rig->Controller().Commands(VexaSim::SimFx2Transport::Spi))
            seen += c.command == 0x91 ? 1 : 0;
        EXPECT_EQ(seen, row.requests);
    }
}

TEST_F(VexaCameraSonySciTest, AFailedIdentityLeavesFlagsAndSerialZero)
{
    Power(VexaCameraType::CameraTypeSonySci);
    // Values other than zero, so that the zeros below can only mean that the answer was not taken
    // over. A failed identity does not fail the start-up.
    Startup().SetIdentity(7, 99);
    Startup().StallOpcode(0x3E, 1);
    auto& camera = Make<VexaCameraSonySci>();
    ASSERT_TRUE(camera.IsInit());
    EXPECT_EQ(camera.GetFlags(), 0);
    EXPECT_STREQ(camera.GetCameraDetails()->GetSerialNumber(), "0");
}

// The block's 64 words hold the protocol (2), both texts with their NULs and the seven values,
// so an 80-character text can never fit: the longest that does fills the block exactly.
TEST_F(VexaCameraSonySciTest, TextsThatWouldPushTheValuesPastTheBlockFailTheStartUp)
{
    Information info;
    info.description = std::string(48, 'd');   // 2 + 49 + 6 + 7 = 64 words
    info.manufacturer = "Maker";
    info.width = 1024;
    info.yBinMax = 7;   // the block's last word
    auto& camera = StartWith(info);
    ASSERT_TRUE(camera.IsInit());
    EXPECT_EQ(std::string(camera.GetCameraDetails()->GetDescription()), std::string(48, 'd'));
    EXPECT_STREQ(camera.GetCameraDetails()->GetManufacturer(), "Maker");
    EXPECT_EQ(camera.GetCameraDetails()->GetWidth(), 1024);
    EXPECT_EQ(camera.GetExposureSettings()->GetYBinMax(), 7);
    EXPECT_FALSE(log.Contains("VexaCameraSonySci - Information Block Too Long"));

    // With 49 characters the sum is 2 + 50 + 6 + 7 = 65 words, one too many. The other rows need
    // 96 and 171 words, so the check must hold just past the limit and far beyond it.
    for (const auto& [description, manufacturer] : std::vector<std::pair<std::string, std::string>>{
             {std::string(49, 'd'), "Maker"},
             {std::string(80, 'd'), "Maker"},
             {std::string(80, 'd'), std::string(80, 'm')}}) {
        SCOPED_TRACE(description.size());
        info.description = description;
        info.manufacturer = manufacturer;
        auto& overrun = StartWith(info);
        EXPECT_FALSE(overrun.IsInit());
        EXPECT_TRUE(log.Contains("VexaCameraSonySci - Information Block Too Long"));
        EXPECT_EQ(overrun.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
    }
}

TEST_F(VexaCameraSonySciTest, ThePingAndTheApplicationStartMustSucceed)
{
    struct Row
    {
        const char* name;
        const char* line;
    };
    // Each row breaks a later step than the one before: the ping, the command that starts the
    // application, and the wait for its completion letter.
    const std::vector<Row> rows = {
        {"a failing ping", "Ping Failed"},
        {"a failed application start", "CMD_Vym_AppInit Failed"},
        {"no I", "Failed to get APPINIT completion status"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Power(VexaCameraType::CameraTypeSonySci);
        // A std::string makes the comparisons below compare text; two const char pointers would
        // compare addresses.
        const std::string name = row.name;
        if (name == "a failing ping")
            rig->Board().WithCmdSlave(
                [](VexaSim::SimSpiCmdSlave& slave) { slave.FailHandshakes(1000); });
        else if (name == "a failed application start")
            Startup().StallOpcode(0x2C, 1);
        else
            Startup().SetAppInit(AppInit{0, std::nullopt, false});
        auto& camera = Make<VexaCameraSonySci>();
        EXPECT_FALSE(camera.IsInit());
        EXPECT_TRUE(log.Contains(row.line));
        EXPECT_EQ(camera.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
    }
}

TEST_F(VexaCameraSonySciTest, RecoveryResendsModeZeroAndDrains)
{
    Power(VexaCameraType::CameraTypeSonySci);
    auto& camera = Make<VexaCameraSonySci>();
    ASSERT_TRUE(camera.IsInit());
    // The recovery is called here as a failed transfer would call it, with the I/O lock already
    // held. The lock also keeps other users of the camera's I/O from changing the counts taken
    // below.
    camera.CameraIO()->Lock();
    const auto modesBefore =
        rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Modes(); });
    // Stale bytes that nobody asked for; the recovery must read them away, or the next reply would
    // start with them.
    rig->Controller().QueueReply({1, 2});
    EXPECT_TRUE(camera.USBRecoverFromError(false));
    const auto modes = rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Modes(); });
    // The recovery loads two modes even though nothing had changed them, so the list grows by
    // exactly two.
    EXPECT_EQ(modes.size(), modesBefore.size() + 2);
    EXPECT_EQ(rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.BytesQueued(); }), 0u);
    camera.CameraIO()->Unlock();
}
