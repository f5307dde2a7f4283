/*
 * Runs the SciCam start-up against a simulated board and checks the details it fills in, how it
 * fails and how it recovers. A test calls Power to get a fresh board, prepares the EEPROM, the
 * start-up answers or a fault, and then calls Make, which builds the camera and runs the set-up.
 * Preparation done after Make comes too late for the start-up. A failed set-up still yields a
 * camera object, but one that is not initialised and has the shared empty black level control.
 */
#include "camera/fx2/VexaCameraSciCam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/IVexaCameraDetails.h"
#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/cooling/ITemperatureControl.h"
#include "core/diagnostics/MessageBoxHelper.h"
#include "platform/PlatformMessageBox.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Bridge.h"
#include "support/camera/Fx2FamilyFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using AppInit = VexaSim::SimFx2StartupModel::AppInit;

namespace {

// Counts the boxes shown while it is installed.
struct BoxCounter
{
    static Platform::MessageBoxAnswer Present(void* context, const char* text, const char* caption,
                                              Platform::MessageBoxKind)
    {
        // The presenter is a plain function, so the counter travels as the context pointer. Each
        // box is kept as "caption: text" and answered at once with OK.
        auto* self = static_cast<BoxCounter*>(context);
        self->texts.push_back(std::string(caption) + ": " + text);
        return Platform::MessageBoxAnswer::OK;
    }
    BoxCounter() { Platform::PlatformMessageBox::SetPresenter(&Present, this); }
    // The presenter and the flag are global. Left in place, the presenter would point at a
    // destroyed counter and the flag would let later tests show boxes.
    ~BoxCounter()
    {
        Platform::PlatformMessageBox::SetPresenter(nullptr, nullptr);
        MessageBoxHelper::App.SetShowMessageBoxes(false);
    }
    std::vector<std::string> texts;
};

class VexaCameraSciCamTest : public Fx2FamilyFixture
{};

}   // namespace

TEST_F(VexaCameraSciCamTest, TheBlockAndTheIdentityFillTheDetailsAndTheFamilyOverridesTheRest)
{
    Power(VexaCameraType::CameraTypeSciCam);
    // The halves 0x2345 and 0x0001 make the identity 0x00012345, which the serial number shows in
    // decimal as 74565.
    Seed(5, {0x45, 0x23});
    Seed(8, {0x01, 0x00});
    VexaSim::SimFx2StartupModel::Information info;
    info.protocol = 0x0304;
    info.description = "AB";
    info.capabilities = 0x80 | 0x01 | 0x04;
    info.width = 1392;
    info.height = 1040;
    // Pixel sizes are reported in hundredths: 645 becomes 6.45.
    info.xPixelSize = 645;
    info.yPixelSize = 645;
    Startup().SetInformation(info);
    auto& camera = Make<VexaCameraSciCam>();

    ASSERT_TRUE(camera.IsInit());
    const IVexaCameraDetails* details = camera.GetCameraDetails();
    EXPECT_EQ(details->GetProtocol(), 0x0304);
    EXPECT_STREQ(details->GetDescription(), "AB");
    EXPECT_STREQ(details->GetManufacturer(), "Corvan CCD");
    EXPECT_STREQ(details->GetSerialNumber(), "74565");
    EXPECT_EQ(details->GetWidth(), 1392);
    EXPECT_EQ(details->GetHeight(), 1040);
    EXPECT_FLOAT_EQ(details->GetXPixelSize(), 6.45f);
    EXPECT_TRUE(details->HasShutter());
    EXPECT_TRUE(details->HasFIFO());
    EXPECT_TRUE(details->HasExternalTrigger());
    EXPECT_EQ(camera.GetFlags(), 0);
    // Whatever the camera reports.
    EXPECT_TRUE(details->HasGuidePort());
    EXPECT_TRUE(details->HasGPIO());
    EXPECT_FALSE(details->HasFilterWheel());
    EXPECT_TRUE(camera.GetTemperatureControl()->HasWindowHeater());
    // The family's fixed details.
    EXPECT_FALSE(details->CanSwitchAmplifier());
    EXPECT_FALSE(details->EnableAmpBeforeLongExposure());
    EXPECT_FALSE(details->DisableAmpAfterExposure());
    EXPECT_TRUE(details->CanAbortExposureBeforeDownload());
    EXPECT_TRUE(details->ClearVRegBeforeDownload(0));
    EXPECT_EQ(details->ClearVRegMS(), 1000);
    EXPECT_EQ(details->AdjustExposureTimeout(1000), 970);
    EXPECT_FLOAT_EQ(details->CameraTimedExposureLimit(), 1.5f);
    EXPECT_TRUE(camera.GetExposureSettings()->GetSwitchAmplifier());
    EXPECT_TRUE(log.Contains("VexaCameraSciCam"));
}

TEST_F(VexaCameraSciCamTest, EveryFailingSetUpStepLeavesTheCameraWithoutParts)
{
    // The set-up chain's bridge commands, in order: I2C time-out, FX2 time-out, I2C speed, four
    // bit directions, SPI set-up, two bit directions, the parallel mode block.
    const int chainCommands = 11;
    Power(VexaCameraType::CameraTypeSciCam);
    for (int failing = 0; failing < chainCommands; ++failing) {
        SCOPED_TRACE("bridge command " + std::to_string(failing));
        Power(VexaCameraType::CameraTypeSciCam);
        // The base start-up's commands go first: the EEPROM probe's six I2C transfers and the
        // bus time-out.
        VexaSim::SimFault fault;
        fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
        fault.match.endpoint = VexaSim::SimFx2Bridge::CommandEndpoint;
        // Seven start-up commands pass, then as many chain commands as failing says. With failing
        // at 0 the eighth command fails, the I2C time-out; with 10 it is the eighteenth, the
        // parallel mode block.
        fault.skip = 7 + failing;
        bus.InjectFault(fault);
        auto& camera = Make<VexaCameraSciCam>();
        EXPECT_FALSE(camera.IsInit());
        EXPECT_EQ(camera.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
        // The chain comes before any traffic with the camera's controller, so a break in it must
        // leave the controller without a single command.
        EXPECT_TRUE(rig->Controller().Commands().empty());
        // The failed transfer never reaches the bridge and is not counted, so the total is exactly
        // the number of commands let through.
        EXPECT_EQ(rig->Bridge().NmrCommands(), 7 + failing);   // nothing after the failure
        bus.ClearFaults();
    }
}

TEST_F(VexaCameraSciCamTest, ASyncThatFailsPastItsPulseEndsTheStartUp)
{
    Power(VexaCameraType::CameraTypeSciCam);
    // Enough failures to outlast the sync's attempts, so it cannot recover during the start-up.
    rig->Board().WithCmdSlave([](VexaSim::SimSpiCmdSlave& slave) { slave.FailHandshakes(1000); });
    auto& camera = Make<VexaCameraSciCam>();
    EXPECT_FALSE(camera.IsInit());
    EXPECT_EQ(camera.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
}

TEST_F(VexaCameraSciCamTest, AnUnconfirmedApplicationStartOnlyShowsABoxWhenBoxesAreAllowed)
{
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "boxes allowed" : "boxes off");
        // Declared before the camera is made, because the box appears during the start-up, and
        // inside the loop, so that each pass starts with no texts.
        BoxCounter counter;
        MessageBoxHelper::App.SetShowMessageBoxes(boxes);
        Power(VexaCameraType::CameraTypeSciCam);
        Startup().SetAppInit(AppInit{64, std::nullopt, false});
        // The recorder keeps adding over both passes, so the sleeps of this camera are those after
        // this position.
        const size_t before = sleeps.Sleeps().size();
        auto& camera = Make<VexaCameraSciCam>();

        // A missing confirmation is no failure: after the last poll the start-up carries on and
        // the camera is usable, with or without the box.
        EXPECT_TRUE(camera.IsInit());
        EXPECT_EQ(counter.texts,
                  boxes ? std::vector<std::string>{"Corvan DLL: Failed to get "
                                                   "APPINIT completion status"}
                        : std::vector<std::string>{});
        // 200, 200 before the syncs, then 64 polls 10 ms apart.
        std::vector<int> seen(sleeps.Sleeps().begin() + static_cast<long>(before),
                              sleeps.Sleeps().end());
        // Two waits of 200 ms and 64 polls make 66 entries. The check must be fatal, since the
        // ranges below would run past the end of a shorter list.
        ASSERT_GE(seen.size(), 66u);
        // Entries 2 to 65 are the polls, 640 ms of waiting in all.
        EXPECT_EQ(std::vector<int>(seen.begin() + 2, seen.begin() + 66), std::vector<int>(64, 10));
        DeleteCamera();
    }
}

TEST_F(VexaCameraSciCamTest, RecoveryDrainsTheParallelBus)
{
    Power(VexaCameraType::CameraTypeSciCam);
    auto& camera = Make<VexaCameraSciCam>();
    ASSERT_TRUE(camera.IsInit());
    // Recovery is called with the IO lock held by the caller, who also releases it afterwards.
    camera.CameraIO()->Lock();
    // Three bytes that nobody asked for stand for a reply left over from a broken exchange; if
    // they stayed queued, the next read would get them in place of its own answer.
    rig->Controller().QueueReply({1, 2, 3});
    EXPECT_TRUE(camera.USBRecoverFromError(false));
    EXPECT_EQ(rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.BytesQueued(); }), 0u);
    camera.CameraIO()->Unlock();
}

TEST_F(VexaCameraSciCamTest, TheSerialNumberIsTheWholeIdentityAsASignedNumber)
{
    struct Row
    {
        std::vector<uint8_t> low, high;
        const char* serial;
    };
    // In the second row the halves 0x0001 and 0x8000 give 0x80000001. The top bit makes it
    // negative as a signed 32-bit number: -2147483648 + 1 = -2147483647.
    for (const Row& row : std::vector<Row>{{{0x45, 0x23}, {0x01, 0x00}, "74565"},
                                           {{0x01, 0x00}, {0x00, 0x80}, "-2147483647"}}) {
        SCOPED_TRACE(row.serial);
        Power(VexaCameraType::CameraTypeSciCam);
        Seed(5, row.low);
        Seed(8, row.high);
        auto& camera = Make<VexaCameraSciCam>();
        ASSERT_TRUE(camera.IsInit());
        EXPECT_STREQ(camera.GetCameraDetails()->GetSerialNumber(), row.serial);
    }
}
