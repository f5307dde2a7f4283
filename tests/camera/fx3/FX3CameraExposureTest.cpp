/*
 * Takes started simulated cameras through two ways an image reaches the host: the image buffer
 * published after a normal exposure, and the callback of fast mode. Each pass makes a rig for one
 * product id, sets the simulator's stream free running before the camera is built, and drops the
 * rig before the next pass. The fast-mode callback is a plain function, so it leaves its frames in
 * a file-level record, whose mutex and condition variable pass them to the waiting test.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "support/camera/Fx3CameraFixture.h"
#include "support/common/EventRecorder.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraExposureTest : public Fx3CameraFixture
{};

struct SignatureRow
{
    const char* name;
    uint16_t pid;
    bool signed_;
};

// The camera hands an exposure to its thread, which publishes an image of the subframe; the EC
// camera's thread leaves the signature out.
TEST_F(FX3CameraExposureTest, AnExposurePublishesTheSubframeSignedUnlessTheCameraIsEC)
{
    const SignatureRow rows[] = {
        {"IMX428", 0xDFC2, true},
        {"IMX428 EC", 0xDFC7, false},
    };
    for (const SignatureRow& row : rows) {
        SCOPED_TRACE(row.name);
        MakeRig(row.pid);
        rig->Sim().Stream().SetFreeRunning(true);
        VexaCameraBase* camera = rig->Build(false);
        ASSERT_TRUE(camera->IsInit());
        ASSERT_EQ(camera->GetExposureSettings()->SetSubFrame(0, 0, 256, 128), 0);
        IExposureInfo* info = camera->GetExposureInfo();
        {
            EventRecorder ready(info->ImageReadyChanged());   // goes before the camera
            // The recorder above is made before the exposure starts, so that an early fire is
            // counted too.
            ASSERT_TRUE(camera->StartExposure(0.0f));
            // The flag may be cleared at the start (a fire of its own) before it is set at the end.
            for (int fires = 1; fires <= 2 && !info->GetIsImageReady(); ++fires)
                ASSERT_TRUE(ready.WaitForCount(fires, 30000));
            // The loop also ends after two fires with the flag still clear, so the flag is checked
            // before the image is read.
            ASSERT_TRUE(info->GetIsImageReady());
            const IImageInfo* image = info->GetImageInfo();
            EXPECT_EQ(image->GetWidth(), 256);
            EXPECT_EQ(image->GetHeight(), 128);
            EXPECT_EQ(VerifyImageSignature(info->GetImageBuffer()->Pixels(), 256, 128),
                      row.signed_);
        }
        rig.reset();
    }
}

// Frames the fast-mode callback was handed, for the one test that waits on them.
struct FastFrames
{
    // Held for each access to the fields below.
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    void* handle = nullptr;
    int width = 0;
    int height = 0;
};
FastFrames fastFrames;

// Each frame overwrites the handle and size of the one before, so the test sees the latest frame's
// values.
void OnFastFrame(void* handle, int, int, int width, int height, int, int, void*)
{
    std::lock_guard<std::mutex> hold(fastFrames.mutex);
    ++fastFrames.count;
    fastFrames.handle = handle;
    fastFrames.width = width;
    fastFrames.height = height;
    fastFrames.arrived.notify_all();
}

TEST_F(FX3CameraExposureTest, FastModeHandsFramesToTheHostsCallbackUntilStopped)
{
    for (uint16_t pid : {0xDFC2, 0xDFC1}) {
        SCOPED_TRACE(pid);
        {
            // The record outlives a pass: without this reset the first camera's count would
            // satisfy the second camera's wait at once.
            std::lock_guard<std::mutex> hold(fastFrames.mutex);
            fastFrames.count = 0;
        }
        MakeRig(pid);
        rig->Sim().Stream().SetFreeRunning(true);
        VexaCameraBase* camera = rig->Build(false);
        ASSERT_TRUE(camera->IsInit());
        ASSERT_EQ(camera->GetExposureSettings()->SetSubFrame(0, 0, 128, 64), 0);
        ASSERT_TRUE(camera->SetFastCallback(OnFastFrame));
        ASSERT_TRUE(camera->StartFastExposure(0));
        {
            std::unique_lock<std::mutex> hold(fastFrames.mutex);
            // The predicate also accepts frames that came before the wait began. The lock stays
            // held for the checks below, then goes before StopExposure, so a callback waiting for
            // the mutex can finish.
            ASSERT_TRUE(fastFrames.arrived.wait_for(hold, std::chrono::seconds(30),
                                                    [] { return fastFrames.count >= 2; }));
            EXPECT_EQ(fastFrames.handle, rig->Handle());
            EXPECT_EQ(fastFrames.width, 128);
            EXPECT_EQ(fastFrames.height, 64);
        }
        EXPECT_TRUE(camera->StopExposure());
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
