#include <gtest/gtest.h>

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
        EventRecorder ready(info->ImageReadyChanged());
        ASSERT_TRUE(camera->StartExposure(0.0f));
        // The flag may be cleared at the start (a fire of its own) before it is set at the end.
        for (int fires = 1; fires <= 2 && !info->GetIsImageReady(); ++fires)
            ASSERT_TRUE(ready.WaitForCount(fires, 30000));
        ASSERT_TRUE(info->GetIsImageReady());
        const IImageInfo* image = info->GetImageInfo();
        EXPECT_EQ(image->GetWidth(), 256);
        EXPECT_EQ(image->GetHeight(), 128);
        EXPECT_EQ(VerifyImageSignature(info->GetImageBuffer()->Pixels(), 256, 128), row.signed_);
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
