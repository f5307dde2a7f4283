/*
 * Runs the legacy camera through whole exposures over a simulated library, including cancels, a
 * suspend and an unplug. A test first adjusts spec, then calls Build(), which plugs, opens and
 * wires up the camera; camera and info are null before that. An exposure runs on after
 * StartExposure returns, so the tests follow it by its states through info and then check the
 * published bytes or the calls the library recorded.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/other/VexaCameraUSB1.h"
#include "device/legacy/USB1Device.h"
#include "device/legacy/USB1Wrapper.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/RelayExposureThread.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "support/common/Eventually.h"
#include "support/exposure/ExposureStateTrail.h"

namespace VexaTest {
namespace {

using State = VexaCore::ExposureState;
using VexaSim::SimCorvanLibrary;

constexpr int kWaitMs = 10000;
constexpr std::uintptr_t kForeignHandle = 101;

// The legacy camera end to end: the real wrapper over the simulated library, a device opened
// through it with the foreign handle 101, the camera on that device.
class LegacyCameraSimTest : public ::testing::Test
{
protected:
    LegacyCameraSimTest()
    {
        wrapper.Init();
        spec = sim.Camera("Legacy Camera", "L-0101");
        spec.exposingPolls = 3;
        spec.downloadingPolls = 2;
        spec.abortingPolls = 2;
    }
    ~LegacyCameraSimTest() override
    {
        // The camera goes first because its delete joins the relay thread; the limit is shared by
        // the whole process and goes back to the default for later tests.
        camera.reset();
        VexaCore::RelayExposureThread::SetAbortConfirmLimitMs(
            VexaCore::RelayExposureThread::DefaultAbortConfirmLimitMs);
    }
    void Build()
    {
        ASSERT_TRUE(sim.Plug(0, spec));
        sim.SetNextHandle(kForeignHandle);
        ASSERT_TRUE(device.Open());
        camera = std::make_unique<VexaCore::VexaCameraUSB1>(&device, &wrapper);
        ASSERT_TRUE(camera->IsInit());
        info = camera->GetExposureInfo();
    }
    // The library's image of exposure n, computed apart from it: pixel i = 3 i + 1000 n.
    static std::vector<unsigned char> Pattern(int pixels, int n)
    {
        std::vector<unsigned char> bytes;
        for (int i = 0; i < pixels; ++i) {
            // Pixel 1 of exposure 1 is 1003, 0x03EB, stored as EB 03. The cast keeps 16 bits:
            // pixel 29999 gives 90997, which wraps to 25461.
            const auto value = static_cast<uint16_t>(3u * static_cast<unsigned>(i) +
                                                     1000u * static_cast<unsigned>(n));
            bytes.push_back(static_cast<unsigned char>(value & 0xFF));
            bytes.push_back(static_cast<unsigned char>(value >> 8));
        }
        return bytes;
    }
    std::vector<unsigned char> Published() const
    {
        const VexaCore::IImageBuffer* buffer = info->GetImageBuffer();
        return {buffer->Bytes(), buffer->Bytes() + buffer->NmrBytes()};
    }
    bool ExposeAndWait(float seconds)
    {
        // The trail starts before the exposure so that a quick return to Idle is not missed. The
        // chain gives false on a refused start, a timeout or a missing image.
        ExposureStateTrail trail(info);
        return camera->StartExposure(seconds) && trail.WaitForIdle(1, kWaitMs) &&
            info->GetIsImageReady();
    }

    SimCorvanLibrary sim;
    VexaCore::USB1Wrapper wrapper{SimCorvanLibrary::FullPath()};
    VexaCore::USB1Device device{0, &wrapper};
    SimCorvanCameraSpec spec{};
    std::unique_ptr<VexaCore::VexaCameraUSB1> camera;
    VexaCore::IExposureInfo* info = nullptr;
};

TEST_F(LegacyCameraSimTest, ExposuresWithASubframeAndBinsGiveTheLibrarysPixels)
{
    Build();
    camera->GetExposureSettings()->SetBinning(2, 2);
    // The subframe is given in unbinned pixels: 400 x 300 with 2 x 2 bins gives 200 x 150.
    ASSERT_EQ(camera->GetExposureSettings()->SetSubFrame(100, 50, 400, 300), 0);
    int n = 0;
    for (float seconds : {0.0f, 0.05f}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(ExposeAndWait(seconds));
        ++n;
        const VexaCore::IImageInfo* image = info->GetImageInfo();
        ASSERT_EQ(image->GetWidth(), 200);
        ASSERT_EQ(image->GetHeight(), 150);
        EXPECT_EQ(Published(), Pattern(200 * 150, n));
    }
    // Every call that carries a handle carries the device's, and the exposures made such calls.
    int withHandle = 0;
    for (const SimCorvanCall& call : sim.Calls())
        if (call.handle != nullptr) {
            ++withHandle;
            EXPECT_EQ(call.handle, reinterpret_cast<void*>(kForeignHandle)) << call.entry;
        }
    // Without this, a run that recorded no handle at all would pass the loop.
    EXPECT_GT(withHandle, 0);
}

TEST_F(LegacyCameraSimTest, ACancelMidExposureEndsIdleWithoutAnImage)
{
    // About a thousand million polls, so the exposure does not end by itself before the cancel;
    // set before Build(), which plugs in the spec.
    spec.exposingPolls = 1 << 30;
    Build();
    ExposureStateTrail trail(info);
    ASSERT_TRUE(camera->StartExposure(1.0f));
    ASSERT_TRUE(Eventually([&] { return info->GetExposureState() == State::Exposing; }, kWaitMs));
    EXPECT_TRUE(camera->StopExposure());
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
    EXPECT_FALSE(info->GetIsImageReady());
    EXPECT_EQ(sim.CountCalls("CorvanAbortExposure"), 1);
}

TEST_F(LegacyCameraSimTest, SuspendAndResumeChangeNothing)
{
    Build();
    ASSERT_TRUE(ExposeAndWait(0.0f));
    camera->Suspend();
    camera->Resume();
    EXPECT_TRUE(camera->IsInit());
    EXPECT_TRUE(ExposeAndWait(0.0f));
}

TEST_F(LegacyCameraSimTest, AnUnplugMidExposureThenACancelEndsIdleWithinTheLimit)
{
    spec.exposingPolls = 1 << 30;
    Build();
    // Lowered so that a cancel the unplugged camera does not confirm ends after 50 ms instead of
    // the default limit.
    VexaCore::RelayExposureThread::SetAbortConfirmLimitMs(50);
    {
        // The inner block ends the trail before the camera it watches is deleted.
        ExposureStateTrail trail(info);
        ASSERT_TRUE(camera->StartExposure(1.0f));
        ASSERT_TRUE(
            Eventually([&] { return info->GetExposureState() == State::Exposing; }, kWaitMs));
        ASSERT_TRUE(sim.Unplug(0));
        EXPECT_TRUE(camera->StopExposure());
        ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
        EXPECT_FALSE(info->GetIsImageReady());
    }
    camera.reset();   // the delete joins the relay thread
}

}   // namespace
}   // namespace VexaTest
