#include "camera/fx2/VexaCameraZelk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "camera/controls/cooling/TemperatureControlZelk.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/filterwheel/FilterWheelZelk.h"
#include "camera/controls/lens/LensControlZelk.h"
#include "camera/controls/monitors/PrechargeMonitorZelk.h"
#include "camera/controls/monitors/VoltageMonitorZelk.h"
#include "camera/fx2/ZelkModelNames.h"
#include "device/firmware/FirmwareUploaderZelk.h"
#include "exposure/fixups/ColumnRepair.h"
#include "exposure/fixups/ColumnRepairEmpty.h"
#include "exposure/overlap/OverlappedExposureControlZelk.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2Gpif.h"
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
constexpr int FlushBytes = 1000000;

class VexaCameraZelkTest : public PowerUpCameraFixture
{
protected:
    void SetUp() override
    {
        Start(ZelkProductID, SimFx2Family::Zelk);
        ASSERT_NE(device, nullptr);
        zelk = std::make_unique<SimZelkStartup>(Board(), *controller);
        auto sink = [this](const std::string& reason) { bus.AddViolation("Zelk camera", reason); };
        cooler = std::make_unique<VexaSim::SimFx2CoolerModel>(*controller, Board(), sink);
        wheel = std::make_unique<VexaSim::SimFx2WheelModel>(*controller, Board(), sink);
    }
    void TearDown() override
    {
        if (camera != nullptr) {
            camera.reset();
            EXPECT_GE(bus.CountCalls(SimCallKind::ReleaseInterface), 1);
        }
        wheel.reset();
        cooler.reset();
        zelk.reset();
        PowerUpCameraFixture::TearDown();
    }

    void Make() { camera = std::make_unique<VexaCameraZelk>(&handle, Device()); }
    // The echo probes the controller saw.
    int Probes() const
    {
        return static_cast<int>(
            controller->Commands(SimFx2Transport::Parallel).size() == 0
                ? 0
                : std::count_if(controller->Commands().begin(), controller->Commands().end(),
                                [](const auto& c) { return c.command == EchoCommand; }));
    }
    int CommandCount(int command) const
    {
        const auto commands = controller->Commands(SimFx2Transport::Parallel);
        return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                              [&](const auto& c) { return c.command == command; }));
    }

    int handle = 0;
    std::unique_ptr<SimZelkStartup> zelk;
    std::unique_ptr<VexaSim::SimFx2CoolerModel> cooler;
    std::unique_ptr<VexaSim::SimFx2WheelModel> wheel;
    std::unique_ptr<VexaCameraZelk> camera;
};

template <class T, class U>
bool Is(U* part)
{
    return dynamic_cast<T*>(part) != nullptr;
}

}   // namespace

TEST_F(VexaCameraZelkTest, StartUpReadsTheBlockAndTheIdentityAndBuildsEveryPart)
{
    zelk->block.width = 3353;   // words 3354 and 2529
    zelk->block.height = 2528;
    zelk->block.xPixelSize = 740;
    zelk->block.yPixelSize = 900;
    zelk->block.protocol = 0x0304;
    zelk->flags = 5;
    zelk->serial = 0x3039;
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
    std::vector<std::string> seen;
    for (const std::string& line : log.Lines())
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
    ASSERT_GE(sleeps.Sleeps().size(), 4u);
    EXPECT_EQ(std::vector<int>(sleeps.Sleeps().begin(), sleeps.Sleeps().begin() + 4),
              (std::vector<int>{200, 200, 50, 200}));

    // The last time-out before the block asks is 200 (the handshake kept it), then 2000.
    const std::vector<int> timeouts = ParallelTimeouts();
    ASSERT_GE(timeouts.size(), 2u);
    const auto at2000 = std::find(timeouts.begin(), timeouts.end(), 2000);
    ASSERT_NE(at2000, timeouts.end());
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
