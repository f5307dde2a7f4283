/*
 * Tests the test camera's start-up against a simulated device: which parts its flag words give it,
 * how long it polls for readiness, and what it refuses to do. Flags and the readiness point must
 * be set before BuildTestCamera, which reads them while constructing the camera. A sleep recorder
 * is alive during each build, so the polling waits can be compared as a list.
 */
#include "camera/fx3/VexaCameraTestCamera.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include "camera/controls/filterwheel/FilterWheelTestCamera.h"
#include "camera/controls/guiding/GuidingControlTestCamera.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx3CameraModel.h"
#include "support/camera/Fx3CameraFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class VexaCameraTestCameraTest : public Fx3CameraFixture
{};

// What a flag read gives: the word, or a failed read.
struct Flag
{
    // When set, the read itself fails and word is ignored.
    bool fails;
    uint16_t word;
};

struct PartRow
{
    const char* name;
    Flag wheel;
    Flag guide;
    // Expected: the part is the test camera's own (else the null object), and what it says.
    bool wheelMade, hasWheel;
    bool guideMade, hasPort;
};

// Fixes how the simulated camera answers one flag: either a plain word, or a libusb error code
// returned from the answer hook so that the transfer fails.
void Seed(VexaSim::SimFx3Camera& sim, uint16_t code, Flag flag)
{
    if (flag.fails)
        sim.OnAnswer(code, [](uint16_t, VexaSim::SimFx3Camera::Bytes&) {
            return static_cast<int>(LIBUSB_ERROR_PIPE);
        });
    else
        sim.SetWord(code, flag.word);
}

TEST_F(VexaCameraTestCameraTest, ItsFlagsSayWhichPartsItHas)
{
    // Only a word of exactly 1 means the part is present; 2 counts as absent, just like 0. A
    // readable flag still creates the camera's own part object, while a failed read leaves the
    // null object, and neither case stops the camera from initialising.
    const PartRow rows[] = {
        {"both 1", {false, 1}, {false, 1}, true, true, true, true},
        {"both 0", {false, 0}, {false, 0}, true, false, true, false},
        {"both 2", {false, 2}, {false, 2}, true, false, true, false},
        {"wheel read fails", {true, 0}, {false, 1}, false, false, true, true},
        {"guide read fails", {false, 1}, {true, 0}, true, true, false, false},
    };
    for (const PartRow& row : rows) {
        SCOPED_TRACE(row.name);
        MakeRig(VexaSim::SimFx3CameraModel::TestCameraPID,
                VexaSim::SimFx3CameraModel::ForTestCamera());
        Seed(rig->Sim(), VexaCameraTestCamera::FilterWheelFlag, row.wheel);
        Seed(rig->Sim(), VexaCameraTestCamera::GuidePortFlag, row.guide);
        Platform::ScopedSleepRecorder sleeps;
        VexaCameraBase* camera = rig->BuildTestCamera();
        EXPECT_TRUE(camera->IsInit());
        auto* wheel = dynamic_cast<FilterWheelTestCamera*>(camera->GetFilterWheel());
        EXPECT_EQ(wheel != nullptr, row.wheelMade);
        // Also called in the rows where the flag read failed, so the getter must return an object
        // there and not a null pointer.
        EXPECT_EQ(camera->GetFilterWheel()->HasFilterWheel(), row.hasWheel);
        auto* guide = dynamic_cast<GuidingControlTestCamera*>(camera->GetGuidingControl());
        EXPECT_EQ(guide != nullptr, row.guideMade);
        EXPECT_EQ(camera->GetGuidingControl()->HasGuidePort(), row.hasPort);
        rig.reset();
    }
}

struct ReadyRow
{
    const char* name;
    int readyAt;   // 0: never
    size_t reads;
    bool init;
};

// Counts the 0x92 requests that carry this code as two bytes, low byte first. The size test comes
// first so that shorter data is never indexed.
int Selects(VexaSim::SimFx3Camera& sim, uint16_t code)
{
    int count = 0;
    for (const auto& control : sim.Controls(0x92))
        count += control.data.size() == 2 && (control.data[0] | control.data[1] << 8) == code;
    return count;
}

TEST_F(VexaCameraTestCameraTest, ItWaitsForReadinessAHundredReadsAtMost)
{
    // The limit is inclusive: readiness at read 100 still initialises the camera. With 0 it never
    // comes, and the camera gives up after the same 100 reads.
    const ReadyRow rows[] = {
        {"ready at once", 1, 1, true},
        {"ready at the fifth read", 5, 5, true},
        {"ready at the last read", 100, 100, true},
        {"never ready", 0, 100, false},
    };
    for (const ReadyRow& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        MakeRig(VexaSim::SimFx3CameraModel::TestCameraPID,
                VexaSim::SimFx3CameraModel::ForTestCamera(row.readyAt));
        Platform::ScopedSleepRecorder sleeps;
        VexaCameraBase* camera = rig->BuildTestCamera();
        EXPECT_EQ(camera->IsInit(), row.init);
        EXPECT_EQ(Selects(rig->Sim(), VexaCameraTestCamera::ReadyFlag),
                  static_cast<int>(row.reads));
        // One wait of 100 goes with each read, the successful one included: ready at the fifth
        // read means five waits.
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(row.reads, 100));
        EXPECT_TRUE(log.Contains("VexaCameraTestCamera"));
        EXPECT_EQ(log.Contains("VexaCameraTestCamera - Not Ready"), !row.init);
        rig.reset();
    }
}

TEST_F(VexaCameraTestCameraTest, ItHasNoExposuresCoolerOrOptionsAndAlwaysRecovers)
{
    MakeRig(VexaSim::SimFx3CameraModel::TestCameraPID, VexaSim::SimFx3CameraModel::ForTestCamera());
    Platform::ScopedSleepRecorder sleeps;
    VexaCameraBase* camera = rig->BuildTestCamera();
    ASSERT_TRUE(camera->IsInit());
    EXPECT_FALSE(camera->StartExposure(1.0f));
    EXPECT_FALSE(camera->StartOverlappedExposure());
    EXPECT_FALSE(camera->StopExposure());
    EXPECT_FALSE(camera->HasFastMode());
    EXPECT_EQ(camera->GetExposureInfo(), nullptr);
    // Recovery reports success for either argument, unlike the exposure calls above, which all
    // refuse even on an initialised camera.
    EXPECT_TRUE(camera->USBRecoverFromError(false));
    EXPECT_TRUE(camera->USBRecoverFromError(true));
}

}   // namespace
}   // namespace VexaTest
