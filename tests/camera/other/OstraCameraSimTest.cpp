/*
 * Drives the FlyCapture camera over a simulated bus, from a software trigger to the published
 * image. The constructor prepares the bus and creates the device, Build() opens it and puts the
 * camera on it, and ExposeAndWait() runs one exposure to Idle. The simulated frames differ by
 * trigger number and position, so ShowsFrame() can tell whether an image came from the right
 * trigger and the right part of the frame.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/other/VexaCameraOstra.h"
#include "device/flycapture/FlyCaptureWrapper.h"
#include "device/flycapture/IManageabeFlyCaptureDevice.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/records/IImageInfo.h"
#include "sim/flycapture/SimFlyCaptureBackend.h"
#include "support/common/Eventually.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/flycapture/ScopedFlyCaptureBackend.h"

namespace VexaTest {
namespace {

using State = VexaCore::ExposureState;
using VexaSim::SimFlyCaptureBackend;

constexpr int kWaitMs = 10000;
constexpr unsigned kSerial = 7001;

// The FlyCapture camera end to end: the real device over the simulated FlyCapture2 bus, whose
// camera carries the system's identity leaf and fires a frame at each software trigger.
class OstraCameraSimTest : public ::testing::Test
{
protected:
    OstraCameraSimTest()
    {
        sim.AddCamera(kSerial);
        sim.EnableTriggerModel(kSerial);
        sim.SetIdentityLeaf(kSerial, "1234744D", 3);
        wrapper.Init();
        device.reset(wrapper.CreateFlyCaptureDevice(0, kSerial));
    }
    ~OstraCameraSimTest() override
    {
        // The camera is given a bare pointer to the device, so it has to go first.
        camera.reset();
        device.reset();
    }
    void Build()
    {
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->Open());
        camera =
            std::make_unique<VexaCore::VexaCameraOstra>(reinterpret_cast<void*>(101), device.get());
        ASSERT_TRUE(camera->IsInit());
        info = camera->GetExposureInfo();
    }
    // Starts an exposure and waits for its end; the trail of its states.
    std::vector<State> ExposeAndWait(float seconds)
    {
        // Made before the start so that no state is missed. EXPECT is used because ASSERT returns
        // without a value, and this method returns the states.
        ExposureStateTrail trail(info);
        EXPECT_TRUE(camera->StartExposure(seconds));
        EXPECT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
        return trail.States();
    }
    // Published pixel (x, y) against trigger k's frame of frameWidth pixels a row, read from
    // (x0 + x, y0 + y); the stamp's low bits of the first 128 pixels are left out.
    bool ShowsFrame(int k, int frameWidth, int x0, int y0)
    {
        const VexaCore::IImageInfo* image = info->GetImageInfo();
        const unsigned short* pixels = info->GetImageBuffer()->Pixels();
        const int width = image->GetWidth();
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < width; ++x) {
                const int i = y * width + x;
                // With x0 = 50 and y0 = 25, published pixel (3, 2) is compared with position (53,
                // 27) of the frame.
                const uint16_t expected = SimFlyCaptureBackend::TriggerPatternValue(
                    k, static_cast<unsigned>(x0 + x), static_cast<unsigned>(y0 + y));
                // 0xFFFE drops bit 0 of the first 128 pixels, where the stamp is; the later ones
                // must match in full.
                const uint16_t mask = i < 128 ? 0xFFFE : 0xFFFF;
                if ((pixels[i] & mask) != (expected & mask))
                    return false;
            }
        (void)frameWidth;
        return true;
    }

    SimFlyCaptureBackend sim;
    ScopedFlyCaptureBackend installed{&sim};
    VexaCore::FlyCaptureWrapper wrapper;
    std::unique_ptr<VexaCore::IManageabeFlyCaptureDevice> device;
    std::unique_ptr<VexaCore::VexaCameraOstra> camera;
    VexaCore::IExposureInfo* info = nullptr;
};

TEST_F(OstraCameraSimTest, AFullFrameThenABinnedSubframeShowTheirOwnTriggeredFrames)
{
    Build();
    (void)ExposeAndWait(0.05f);
    ASSERT_TRUE(info->GetIsImageReady());
    EXPECT_EQ(info->GetImageInfo()->GetWidth(), 1296);
    EXPECT_EQ(info->GetImageInfo()->GetHeight(), 964);
    EXPECT_TRUE(ShowsFrame(1, 1296, 0, 0));
    EXPECT_TRUE(VexaCore::VerifyImageSignature(info->GetImageBuffer()->Pixels(), 1296, 964));

    camera->GetExposureSettings()->SetBinning(2, 2);
    ASSERT_EQ(camera->GetExposureSettings()->SetSubFrame(100, 50, 400, 300), 0);
    (void)ExposeAndWait(0.05f);
    ASSERT_TRUE(info->GetIsImageReady());
    EXPECT_EQ(info->GetImageInfo()->GetWidth(), 200);
    EXPECT_EQ(info->GetImageInfo()->GetHeight(), 150);
    // In binned pixels the origin (100, 50) becomes (50, 25) and the row of 1296 becomes 648. The
    // trigger count names the latest frame, however many triggers the change of settings took.
    EXPECT_TRUE(ShowsFrame(sim.Triggers(kSerial), 648, 50, 25));
}

TEST_F(OstraCameraSimTest, AZeroLengthExposureFailsWithoutAnImage)
{
    Build();
    (void)ExposeAndWait(0.0f);
    // ExposeAndWait() still expects the start to be accepted and Idle to follow; only the image is
    // missing.
    EXPECT_FALSE(info->GetIsImageReady());
}

TEST_F(OstraCameraSimTest, ACancelInTheHostTimedWaitPublishesNothingAndTheNextShowsItsOwnFrame)
{
    Build();
    RecordingLog log;
    ExposureStateTrail trail(info);
    // 30 s is longer than the 10 s wait, so Idle can come in time only through the cancel.
    ASSERT_TRUE(camera->StartExposure(30.0f));
    // Waiting for the trigger puts the cancel after the first frame was fired, which the next
    // exposure must not show.
    ASSERT_TRUE(Eventually([&] { return sim.Triggers(kSerial) == 1; }, kWaitMs));
    EXPECT_TRUE(camera->StopExposure());
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
    // Written after Idle is reported.
    EXPECT_TRUE(log.WaitFor("ET:Shutdown2", kWaitMs));
    EXPECT_FALSE(info->GetIsImageReady());

    (void)ExposeAndWait(0.05f);
    ASSERT_TRUE(info->GetIsImageReady());
    EXPECT_EQ(sim.Triggers(kSerial), 2);
    EXPECT_TRUE(ShowsFrame(2, 1296, 0, 0)) << "the frame of the cancelled trigger was dropped";
}

}   // namespace
}   // namespace VexaTest
