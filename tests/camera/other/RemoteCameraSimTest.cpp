/*
 * Takes the remote camera through exposures against a simulated service on loopback, with cancels,
 * a dropped connection and a stopped service. SetUp() registers a 320 x 240 camera record, starts
 * the service, connects the wrapper, then opens the device and builds the camera on both. The
 * tests start an exposure, follow its states through info and compare published bytes with the
 * pattern for that exposure's number, which shows that the image belongs to it.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/other/VexaCameraSkylo.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/RelayExposureThread.h"
#include "remote/devices/SkyloDevice.h"
#include "support/common/Eventually.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/remote/SkyloWrapperFixture.h"

namespace VexaTest {
namespace {

using State = VexaCore::ExposureState;

constexpr int kWaitMs = 10000;
constexpr uint32_t kForeignHandle = 101;

// The remote camera end to end: the real wrapper on loopback against the simulated service,
// a device opened through it, the camera on that device. The device record gives the camera
// the foreign handle 101.
class RemoteCameraSimTest : public SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        VexaSim::SimRemoteDevice record;
        record.handle = kForeignHandle;
        record.width = 320;
        record.height = 240;
        Cameras().SetDevice(0, record);
        StartService();
        wrapper = &ConnectedWrapper();
        device = std::make_unique<VexaCore::SkyloDevice>(0, wrapper);
        ASSERT_TRUE(device->Open());
        ASSERT_EQ(device->GetHandle(), reinterpret_cast<void*>(uintptr_t{kForeignHandle}));
        camera = std::make_unique<VexaCore::VexaCameraSkylo>(device.get(), wrapper);
        ASSERT_TRUE(camera->IsInit());
        info = camera->GetExposureInfo();
    }
    void TearDown() override
    {
        // Camera and device were given the fixture's wrapper, so they go before the base class
        // tears down.
        camera.reset();
        device.reset();
        VexaCore::RelayExposureThread::SetAbortConfirmLimitMs(
            VexaCore::RelayExposureThread::DefaultAbortConfirmLimitMs);
        SkyloWrapperFixture::TearDown();
    }
    // The service's image of exposure n: pixel (x, y) = (x + y × width + n) mod 65536.
    static std::vector<unsigned char> Pattern(int width, int height, int n)
    {
        std::vector<unsigned char> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // For width 320 and n = 1, pixel (5, 2) is 646, 0x0286, stored as 86 02; the last
                // pixel (319, 239) is 76800 and wraps to 11264.
                const auto value = static_cast<uint16_t>((x + y * width + n) % 65536);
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
        // A refused start, a timeout or a missing image gives false without a test failure, so the
        // method can also be retried.
        ExposureStateTrail trail(info);
        return camera->StartExposure(seconds) && trail.WaitForIdle(1, kWaitMs) &&
            info->GetIsImageReady();
    }

    VexaCore::SkyloWrapper* wrapper = nullptr;
    std::unique_ptr<VexaCore::SkyloDevice> device;
    std::unique_ptr<VexaCore::VexaCameraSkylo> camera;
    VexaCore::IExposureInfo* info = nullptr;
};

TEST_F(RemoteCameraSimTest, ExposuresWithASubframeAndBinsGiveTheServicesPixels)
{
    camera->GetExposureSettings()->SetBinning(2, 2);
    ASSERT_EQ(camera->GetExposureSettings()->SetSubFrame(20, 10, 200, 100), 0);
    int n = 0;
    for (float seconds : {0.0f, 0.05f}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(ExposeAndWait(seconds));
        ++n;
        const VexaCore::IImageInfo* image = info->GetImageInfo();
        EXPECT_EQ(image->GetWidth(), 100);
        EXPECT_EQ(image->GetHeight(), 50);
        // The start stays in unbinned pixels, 20, while width and height are counted after
        // binning, 200 / 2 and 100 / 2.
        EXPECT_EQ(image->GetXStart(), 20);
        EXPECT_EQ(image->GetXBin(), 2);
        EXPECT_EQ(Published(), Pattern(100, 50, n));
    }
}

TEST_F(RemoteCameraSimTest, ACancelMidExposureEndsIdleWithoutAnImage)
{
    ExposureStateTrail trail(info);
    ASSERT_TRUE(camera->StartExposure(5.0f));
    ASSERT_TRUE(Eventually([&] { return info->GetExposureState() == State::Exposing; }, kWaitMs));
    EXPECT_TRUE(camera->StopExposure());
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
    // The 5 s exposure could end by itself within the 10 s wait, so the missing image is what
    // shows the cancel.
    EXPECT_FALSE(info->GetIsImageReady());
    EXPECT_TRUE(ExposeAndWait(0.0f)) << "the next exposure is taken";
}

TEST_F(RemoteCameraSimTest, AConnectionDroppedMidExposureStillGivesThatExposuresImage)
{
    camera->GetExposureSettings()->SetBinning(1, 1);
    ExposureStateTrail trail(info);
    ASSERT_TRUE(camera->StartExposure(0.2f));
    ASSERT_TRUE(Eventually([&] { return info->GetExposureState() == State::Exposing; }, kWaitMs));
    // Only the connections go and the service keeps running, so the wrapper has to reconnect to
    // fetch the image.
    Service().DisconnectAll();
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
    ASSERT_TRUE(info->GetIsImageReady());
    // n = 1 rules out an image from a second, repeated exposure.
    EXPECT_EQ(Published(), Pattern(320, 240, 1));
}

TEST_F(RemoteCameraSimTest, AStoppedServiceEndsACancelAtTheLimitAndARestartServesAgain)
{
    VexaCore::RelayExposureThread::SetAbortConfirmLimitMs(50);
    RecordingLog log;
    // Read before Stop() so that the restart uses the same port.
    const int port = Port();
    ExposureStateTrail trail(info);
    ASSERT_TRUE(camera->StartExposure(5.0f));
    ASSERT_TRUE(Eventually([&] { return info->GetExposureState() == State::Exposing; }, kWaitMs));
    Service().Stop();
    EXPECT_TRUE(camera->StopExposure());
    ASSERT_TRUE(trail.WaitForIdle(1, kWaitMs)) << trail.Describe();
    // 7 is the result the options tests also expect from a wrapper without its service.
    EXPECT_TRUE(log.Contains("Relay abort not confirmed 7"));

    ASSERT_TRUE(Service().Start(port));
    // The wrapper reconnects on its own schedule; each try is a whole exposure.
    EXPECT_TRUE(Eventually([&] { return ExposeAndWait(0.0f); }, 3 * kWaitMs));
}

}   // namespace
}   // namespace VexaTest
