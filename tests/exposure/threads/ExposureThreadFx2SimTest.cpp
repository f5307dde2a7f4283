/*
 * Takes one short exposure through the real thread, sensor commands, control and fix-ups against a
 * simulated camera, and checks both what the host is told and what it can read. The image stream
 * is armed and the message target set before the start. The test then waits for the window message
 * and for Idle, and compares the published pixels with the simulator's pattern. The message target
 * belongs to the whole process, so it is cleared before the window is destroyed.
 */
#include "exposure/threads/ExposureThreadStandard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/VexaCameraType.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ColumnRepairEmpty.h"
#include "exposure/fixups/HotPixelRemover.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"
#include "exposure/overlap/OverlappedExposureControlEmpty.h"
#include "exposure/records/ExposureSettings.h"
#include "exposure/records/IImageInfo.h"
#include "platform/MessageWindow.h"
#include "support/camera/FakeVexaCamera.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/Fx2ExposureRigFixture.h"

namespace VexaTest {
namespace {

using VexaSim::SimFx2ImageStream;
constexpr int TimeoutMs = 10000;

// Adds nothing to the fixture; it gives the tests here a suite name of their own.
class ExposureThreadFx2Sim : public Fx2ExposureRigFixture
{};

// The whole path on the simulated Vym camera: the real thread, sensor commands, exposure
// control and fix-ups; the read-out request starts the camera's image stream, and the host
// learns of the image from its own message window.
TEST_F(ExposureThreadFx2Sim, ACameraTimedExposurePublishesThePatternStampedAndPostsTheMessage)
{
    // Small enough to be quick, yet its 10800 pixels are far more than the 128 that carry the
    // stamp.
    constexpr int Width = 120;
    constexpr int Height = 90;
    Fx2CameraRig& rig = BeginExposure(VexaCore::VexaCameraType::CameraTypeVym, Width, Height);
    rig.details.SetSerialNumber("VYM-SIM");
    VexaCore::ExposureSettings settings(&rig.details);
    settings.ResetSubframe();
    VexaCore::PostProcessor post(VexaCore::VexaCameraType::CameraTypeVym, &rig.details);
    VexaCore::HotPixelRemover remover;
    FakeVexaCamera camera;
    camera.SetHotPixelRemover(&remover);
    camera.SetColumnRepair(&VexaCore::ColumnRepairEmpty::App);
    camera.SetOverlappedExposureControl(&VexaCore::OverlappedExposureControlEmpty::App);

    VexaSim::SimFx2ImageSpec spec;
    spec.width = Width;
    spec.height = Height;
    // Has to come before the start, because the read-out request sets the stream going.
    Image().Arm(spec);
    const VexaCore::HWND window = VexaCore::Platform::CreateMessageWindow();
    ASSERT_NE(window, nullptr);
    VexaCore::WindowMessage::App()->Set(window, 0x8001, 7, 9);

    // The thread gets plain pointers to these parts, so they are declared before it and outlive
    // it.
    auto thread = std::make_unique<VexaCore::ExposureThreadStandard>(
        &rig.io, &rig.details, control.get(), &settings, exposure.get(), guiding.get(), &post,
        &rig.devices->par, &camera);
    EXPECT_EQ(thread->GetWindowMessage(), VexaCore::WindowMessage::App());
    thread->Start();
    ExposureStateTrail trail(thread.get());
    ASSERT_TRUE(thread->StartExposure(&settings, 0.01f, false, false));

    VexaCore::Platform::WindowMessageRecord record;
    // The message and the state change are separate signals, so having the message does not yet
    // prove Idle; that is awaited on its own below.
    ASSERT_TRUE(VexaCore::Platform::GetWindowMessage(window, &record, TimeoutMs))
        << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(record.message, 0x8001);
    EXPECT_EQ(record.wParam, 7);
    EXPECT_EQ(record.lParam, 9);
    ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs)) << trail.Describe();

    ASSERT_TRUE(thread->GetIsImageReady());
    EXPECT_FALSE(thread->GetImageFailed());
    const VexaCore::IImageInfo* info = thread->GetImageInfo();
    const VexaCore::IImageBuffer* buffer = thread->GetImageBuffer();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(info->GetWidth(), Width);
    ASSERT_EQ(info->GetHeight(), Height);
    const unsigned short* pixels = buffer->Pixels();
    // Differences are counted, so a shifted image gives one failure instead of thousands.
    int differences = 0;
    for (int i = 0; i < Width * Height; ++i) {
        const unsigned short expected = SimFx2ImageStream::DefaultPattern(i % Width, i / Width);
        // The stamp lives in the lowest bit of the first 128 pixels.
        const unsigned short mask = i < 128 ? 0xFFFE : 0xFFFF;
        // In the stamped part 0x1235 and 0x1234 count as equal, since the mask drops the lowest
        // bit; from pixel 128 on they would differ.
        differences += (pixels[i] & mask) != (expected & mask) ? 1 : 0;
    }
    EXPECT_EQ(differences, 0);
    // Covers the bits that the mask left out of the comparison.
    EXPECT_TRUE(VexaCore::VerifyImageSignature(pixels, Width, Height));
    // One read-out, delivered to its last byte: nothing was requested twice or left in the stream.
    ASSERT_EQ(Image().ReadOuts().size(), 1u);
    EXPECT_EQ(Image().Delivered(), Image().Size());
    EXPECT_EQ(Unlocked(), std::vector<std::string>{});

    // The thread (and the trail on it) go at the end of the body, before the fixture's parts.
    VexaCore::WindowMessage::App()->Set(nullptr, 0, 0, 0);
    // Comes after the target was cleared, so no later message can be posted to a window that is
    // gone.
    VexaCore::Platform::DestroyMessageWindow(window);
}

}   // namespace
}   // namespace VexaTest
