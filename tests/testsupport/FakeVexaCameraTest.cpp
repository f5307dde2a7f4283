#include "support/camera/FakeVexaCamera.h"

#include <gtest/gtest.h>

#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/gain/GainControlEmpty.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/lens/LensControlEmpty.h"
#include "camera/controls/shutter/ShutterControlEmpty.h"
#include "device/eeprom/EEPDevice2Empty.h"
#include "device/eeprom/EEPDeviceEmpty.h"
#include "device/firmware/FirmwareUploaderEmpty.h"
#include "support/common/CallJournal.h"
#include "support/common/EventRecorder.h"
#include "support/exposure/FakeExposureThread.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {
// Upper bound in milliseconds for the waits on the exposure thread, so a cycle that never gets
// there fails the test instead of blocking it.
constexpr int kTimeoutMs = 10000;
}

TEST(FakeVexaCamera, StartsWithRealDetailsSettingsAndNullParts)
{
    FakeVexaCamera camera;
    EXPECT_EQ(camera.GetCameraDetails(), &camera.Details());
    EXPECT_EQ(camera.GetExposureSettings(), &camera.Settings());
    EXPECT_EQ(camera.GetPreviewControl(), &camera.Preview());
    EXPECT_EQ(camera.ConnectionState()->Get(), CORVAN_CONNECTING);

    // Parts that have an Empty class are returned as that object, so callers can use them without
    // a null check. The group from GetCameraControl down has no such object here and is plainly
    // null.
    EXPECT_EQ(camera.GetBlackLevelControl(), &BlackLevelControlEmpty::App);
    EXPECT_EQ(camera.GetFilterWheel(), &FilterWheelEmpty::App);
    EXPECT_EQ(camera.GetGainControl(), &GainControlEmpty::App);
    EXPECT_EQ(camera.GetGPIOControl(), &GPIOControlEmpty::App);
    EXPECT_EQ(camera.GetGuidingControl(), &GuidingControlEmpty::App);
    EXPECT_EQ(camera.GetLensControl(), &LensControlEmpty::App);
    EXPECT_EQ(camera.GetShutterControl(), &ShutterControlEmpty::App);
    EXPECT_NE(dynamic_cast<TemperatureControlEmpty*>(camera.GetTemperatureControl()), nullptr);
    EXPECT_NE(dynamic_cast<VoltageMonitorEmpty*>(camera.GetVoltageMonitor()), nullptr);
    EXPECT_NE(dynamic_cast<PrechargeMonitorEmpty*>(camera.GetPrechargeMonitor()), nullptr);
    EXPECT_EQ(camera.GetEEPDevice(), &EEPDeviceEmpty::App);
    EXPECT_EQ(camera.GetEEPDevice2(), &EEPDevice2Empty::App);
    EXPECT_EQ(camera.GetFirmwareUploader(), &FirmwareUploaderEmpty::App);
    EXPECT_EQ(camera.GetCameraControl(), nullptr);
    EXPECT_EQ(camera.GetCameraSpecificOptions(), nullptr);
    EXPECT_EQ(camera.GetColumnRepair(), nullptr);
    EXPECT_EQ(camera.GetExposureInfo(), nullptr);
    EXPECT_EQ(camera.GetHotPixelRemover(), nullptr);
    EXPECT_EQ(camera.GetOverlappedExposureControl(), nullptr);
    EXPECT_EQ(camera.GetPostProcessor(), nullptr);
    EXPECT_EQ(camera.GetWindowMessage(), nullptr);

    // The settings read the camera's own details and preview control.
    camera.Details().SetWidthAndHeight(640, 480);
    // A width of 641 exceeds the 640 set just above, hence the error 1. The settings must
    // therefore look at the details when called, not at a size taken at construction.
    EXPECT_EQ(camera.Settings().SetSubFrame(0, 0, 641, 480), 1);
    camera.Preview().SetIsPreview(true);
    EXPECT_TRUE(camera.Settings().GetIsPreview());
}

TEST(FakeVexaCamera, StartExposureAnswersTheThreadsVerdict)
{
    CallJournal journal;
    FakeVexaCamera camera(&journal);
    EXPECT_FALSE(camera.StartExposure(1.0f));   // no thread
    EXPECT_FALSE(camera.StopExposure());

    FakeExposureThread thread(&journal);
    thread.Start();
    camera.SetExposureThread(&thread);
    EXPECT_EQ(camera.GetExposureInfo(), &thread);
    camera.Details().SetWidthAndHeight(100, 100);
    // The frame fits, as 10 + 30 = 40 and 20 + 40 = 60 both stay within 100. The start at x and
    // the height are looked up again in the thread's snapshot.
    ASSERT_EQ(camera.Settings().SetSubFrame(10, 20, 30, 40), 0);
    camera.Settings().SetIsAwaitingTrigger(true);

    thread.SetRefuseStarts(true);
    EXPECT_FALSE(camera.StartExposure(0.5f));
    thread.SetRefuseStarts(false);

    // The hold is placed before the start; otherwise the cycle could run past Exposing before the
    // test looks at it, and the second start might be accepted.
    thread.Hold(ExposureState::Exposing);
    EXPECT_TRUE(camera.StartExposure(0.5f));
    ASSERT_TRUE(thread.WaitUntilHeld(ExposureState::Exposing, kTimeoutMs));
    EXPECT_FALSE(camera.StartExposure(0.5f));   // one runs
    EXPECT_EQ(thread.Snapshot().GetXStart(), 10);
    EXPECT_EQ(thread.Snapshot().GetYNum(), 40);
    EXPECT_TRUE(thread.LastAwaitingTrigger());
    EXPECT_FALSE(thread.LastOverlapped());
    EXPECT_FLOAT_EQ(thread.GetLastExposureLength(), 0.5f);

    // Stopping also ends the hold: the cycle finishes and is counted without a separate release,
    // and no image becomes ready.
    EXPECT_TRUE(camera.StopExposure());
    ASSERT_TRUE(thread.WaitForCycles(1, kTimeoutMs));
    EXPECT_EQ(thread.GetExposureState(), ExposureState::Idle);
    EXPECT_FALSE(thread.GetIsImageReady());

    // Four starts reached the camera: without a thread, refused, accepted, and while one was
    // running. The first had no thread to go to, so the thread saw three. Likewise only the second
    // of the two stops became a cancel.
    EXPECT_EQ(journal.Count("Camera.StartExposure"), 4u);
    EXPECT_EQ(journal.Count("ExposureThread.StartExposure"), 3u);
    EXPECT_EQ(journal.Count("ExposureThread.CancelExposure"), 1u);
}

TEST(FakeVexaCamera, EditorCallsAreCountedAndJournaled)
{
    FakeVexaCamera camera;
    camera.Lock();
    camera.Lock();
    camera.UnLock();
    camera.UnLock();
    camera.Suspend();
    camera.Resume();
    camera.Shutdown();
    camera.SetConnectionState(CORVAN_DISCONNECTED);
    // Device returns what the test puts in answers, here the camera itself so that the pointer is
    // easy to compare.
    camera.answers.device = &camera;
    EXPECT_EQ(camera.Device(), &camera);
    EXPECT_EQ(camera.LockCount(), 2);
    EXPECT_EQ(camera.UnlockCount(), 2);
    EXPECT_EQ(camera.SuspendCount(), 1);
    EXPECT_EQ(camera.ResumeCount(), 1);
    EXPECT_EQ(camera.ShutdownCount(), 1);
    EXPECT_EQ(camera.State().Get(), CORVAN_DISCONNECTED);
    EXPECT_EQ(camera.Journal().Entries("SetConnectionState").at(0).ints,
              std::vector<int64_t>{CORVAN_DISCONNECTED});
    // Given no journal, the camera keeps one of its own, where operations appear without the
    // "Camera." prefix seen in the shared journal above. Reading the counters adds no entry.
    EXPECT_EQ(camera.Journal().Ops(),
              (std::vector<std::string>{"Lock", "Lock", "UnLock", "UnLock", "Suspend", "Resume",
                                        "Shutdown", "SetConnectionState", "Device"}));
}

TEST(FakeExposureThread, PublishesTheTestsImageAndFiresEachEventOnTheChangingThread)
{
    FakeExposureThread thread;
    thread.Start();
    ImageInfo info;
    info.SetWidth(3);
    info.SetHeight(1);
    FakeImageBuffer buffer;
    // Three pixels of two bytes each give the 6 bytes checked below. The second argument comes
    // back as the start index and does not shift the values: Pixels()[2] is still the third one,
    // 3.
    buffer.SetPixels({1, 2, 3}, 2);
    thread.SetPublished(&info, &buffer);
    // Setting the published image does not show it yet; the getter stays null until a cycle
    // completes.
    EXPECT_EQ(thread.GetImageBuffer(), nullptr);

    // The recorders are attached before the start because the start-time event fires inside
    // StartExposure, on the calling thread.
    EventRecorder ready(thread.ImageReadyChanged());
    EventRecorder started(thread.ExposureStartTimeInfoChanged());
    EventRecorder percent(thread.DownloadPercentChanged());
    VexaCameraExposureDetails details(0, 0, 3, 1, 1, 1);
    ASSERT_TRUE(thread.StartExposure(&details, 2.0f, false, true));
    ASSERT_TRUE(thread.WaitForCycles(1, kTimeoutMs));
    EXPECT_EQ(started.Threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    ASSERT_EQ(ready.Count(), 1);
    // Image-ready becomes true at the end of the cycle, so this event comes from the exposure
    // thread rather than the test's.
    EXPECT_NE(ready.Threads().at(0), std::this_thread::get_id());
    EXPECT_EQ(thread.GetImageInfo(), &info);
    EXPECT_EQ(thread.GetImageBuffer(), &buffer);
    EXPECT_EQ(thread.GetImageBuffer()->NmrBytes(), 6);
    EXPECT_EQ(thread.GetImageBuffer()->StartIndex(), 2);
    EXPECT_EQ(thread.GetImageBuffer()->Pixels()[2], 3);
    EXPECT_EQ(thread.WindowMessage().FireCount(), 1);
    EXPECT_TRUE(thread.LastOverlapped());
    // The end time lies the requested length after the start: 2.0 seconds give 2000 ms.
    EXPECT_EQ(VexaTime::DifferenceMS(dynamic_cast<const VexaTime*>(thread.GetExposureEndTime()),
                                     dynamic_cast<const VexaTime*>(thread.GetExposureStartTime())),
              2000);

    thread.SetDownloadPercent(40);
    EXPECT_EQ(thread.GetImageDownloadPercent(), 40);
    EXPECT_EQ(percent.Count(), 1);

    // The next start clears image-ready on the caller's thread.
    thread.SetCycleEnd(FakeCycleEnd::Fail);
    ASSERT_TRUE(thread.StartExposure(&details, 0.0f, false, false));
    ASSERT_TRUE(thread.WaitForCycles(2, kTimeoutMs));
    // A failing cycle adds no ready event of its own. The first event came from the finished
    // image, the second from this start clearing it.
    EXPECT_EQ(ready.Count(), 2);
    EXPECT_EQ(ready.Threads().at(1), std::this_thread::get_id());
    EXPECT_TRUE(thread.GetImageFailed());
    EXPECT_FALSE(thread.GetIsImageReady());
}

TEST(FakeExposureThread, ANeverEndingCycleStaysExposingUntilCancelled)
{
    FakeExposureThread thread;
    thread.Start();
    thread.SetCycleEnd(FakeCycleEnd::Never);
    VexaCameraExposureDetails details;
    ASSERT_TRUE(thread.StartExposure(&details, 1.0f, false, false));
    // No Hold was requested: a cycle set to Never parks in Exposing by itself, and the wait
    // recognises that as held.
    ASSERT_TRUE(thread.WaitUntilHeld(ExposureState::Exposing, kTimeoutMs));
    EXPECT_EQ(thread.GetExposureState(), ExposureState::Exposing);
    EXPECT_TRUE(thread.IsPerforming());
    EXPECT_TRUE(thread.CancelExposure());
    ASSERT_TRUE(thread.WaitForCycles(1, kTimeoutMs));
    EXPECT_EQ(thread.GetExposureState(), ExposureState::Idle);
    EXPECT_TRUE(thread.CancelExposure());   // Idle: nothing to cancel
}

TEST(FakeExposureThread, TheWindowMessageRecordsItsTarget)
{
    CallJournal journal;
    FakeWindowMessage message(&journal);
    // Only the address of this int matters; it serves as a window value that can be compared
    // afterwards.
    int window = 0;
    message.Set(&window, 0x8001, 7, 9);
    message.Fire();
    EXPECT_EQ(message.LastSet().window, &window);
    EXPECT_EQ(message.LastSet().message, 0x8001);
    EXPECT_EQ(message.LastSet().wParam, 7);
    EXPECT_EQ(message.LastSet().lParam, 9);
    EXPECT_EQ(message.SetCount(), 1);
    EXPECT_EQ(message.FireCount(), 1);
    EXPECT_EQ(journal.Ops(), (std::vector<std::string>{"Set", "Fire"}));
}
