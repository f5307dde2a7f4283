/*
 * Runs the camera base class with parts that write their calls and deletions to a shared journal,
 * then compares the journal with an expected order. It covers the life of a camera: installing
 * parts, starting exposures, shutting down and deleting. The order matters because parts run
 * threads and refer to one another, so threads have to end before anything they use is freed. The
 * last tests cover connection-state holds, which keep the state alive for waiting threads and make
 * deletion wait. Where threads take part, the tests use promises, wait counts and held exposures
 * instead of sleeps.
 */
#include "camera/base/VexaCameraBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/base/CameraStateHold.h"
#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/cooling/TemperatureControlEmpty.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "core/deferred/SmartHandler.h"
#include "exposure/fixups/IHotPixelRemover.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "exposure/notify/WindowMessageEmpty.h"
#include "support/camera/RecordingCameraParts.h"
#include "support/camera/RecordingControls.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

// A camera of no family: the test installs the parts; shutting down journals DoShutdown.
class TestCamera : public VexaCameraBase
{
public:
    // The base is constructed before handle_ is initialised, so during that constructor the
    // pointer may be stored but the value behind it may not be read.
    explicit TestCamera(CallJournal* journal) : VexaCameraBase(&handle_, nullptr), journal_(journal)
    {}
    // Teardown has to run here and not in the base destructor: by then the virtual DoShutdown
    // would no longer reach this class, and journal_ and handle_ would be gone.
    ~TestCamera() override { Teardown(); }

    // Both starts go through the same base method. The flag tells them apart, and the overlapped
    // start passes 0 because it is given no exposure time.
    bool StartExposure(float seconds) override { return StartOnExposureThread(seconds, false); }
    bool StartOverlappedExposure() override { return StartOnExposureThread(0, true); }

    using VexaCameraBase::InstallADCControl;
    using VexaCameraBase::InstallBlackLevelControl;
    using VexaCameraBase::InstallExposureThread;
    using VexaCameraBase::InstallFilterWheel;
    using VexaCameraBase::InstallGPIOControl;
    using VexaCameraBase::InstallGuidingControl;
    using VexaCameraBase::InstallPreviewControl;
    using VexaCameraBase::InstallTemperatureControl;
    using VexaCameraBase::OwnPart;

    // Gives the tests Waiters(), which they call on the concrete handler. The cast is unchecked,
    // so it holds only while the camera creates its state as this type.
    SmartHandler<CORVANCONNECTIONSTATE>* State()
    {
        return static_cast<SmartHandler<CORVANCONNECTIONSTATE>*>(ConnectionState());
    }

protected:
    void DoShutdown() override { journal_->Record("Camera", "DoShutdown"); }

private:
    int handle_ = 0;
    // Not owned, and written to as late as the destructor. The tests declare the journal before
    // the camera so that it outlives it.
    CallJournal* journal_;
};

// Flattens entries to "Fake.Op", such as "Cooler.Shutdown", and drops the arguments. A test that
// cares about arguments reads the entries themselves.
std::vector<std::string> Steps(const CallJournal& journal)
{
    std::vector<std::string> steps;
    for (const JournalEntry& entry : journal.Entries())
        steps.push_back(entry.fake + "." + entry.op);
    return steps;
}

// The camera's standard parts, installed in this order.
struct InstalledParts
{
    // Plain pointers to parts that belong to the camera, so they dangle once the camera is
    // deleted.
    JournaledCooler* cooler;
    JournaledExposureThread* thread;
    JournaledWheel* wheel;
    JournaledADC* adc;
};

// The order cooler, thread, wheel, ADC is what the expected lists are built on: shutdown requests
// follow it, while joins and deletions run against it. Changing it here means changing those
// lists.
InstalledParts InstallStandardParts(TestCamera& camera, CallJournal& journal)
{
    InstalledParts parts{};
    parts.cooler = new JournaledCooler(&journal);
    camera.InstallTemperatureControl(parts.cooler);
    parts.thread = new JournaledExposureThread(&journal);
    camera.InstallExposureThread(parts.thread);
    parts.wheel = new JournaledWheel(&journal);
    camera.InstallFilterWheel(parts.wheel);
    parts.adc = new JournaledADC(&journal);
    camera.InstallADCControl(parts.adc);
    return parts;
}

}   // namespace

TEST(VexaCameraBaseTest, APlainCameraAnswersNullObjectsAndNoExposures)
{
    CallJournal journal;
    // Held by pointer so that reset() can run the destructor while the journal is still there to
    // be read.
    auto camera = std::make_unique<TestCamera>(&journal);

    EXPECT_FALSE(camera->IsInit());
    EXPECT_EQ(camera->ConnectionState()->Get(), CORVAN_CONNECTING);
    EXPECT_EQ(camera->GetDeviceType(), USBDeviceTypeUnknown);
    EXPECT_EQ(camera->GetDeviceType(), 11);
    EXPECT_EQ(camera->GetExposureInfo(), nullptr);
    EXPECT_NE(dynamic_cast<WindowMessageEmpty*>(camera->GetWindowMessage()), nullptr);
    // With no exposure thread installed there is nothing to hand a start to, so the camera answers
    // false itself.
    EXPECT_FALSE(camera->StartExposure(1.0f));
    EXPECT_FALSE(camera->StartOverlappedExposure());
    EXPECT_FALSE(camera->StopExposure());
    EXPECT_FALSE(camera->HasFastMode());
    EXPECT_FALSE(camera->StartFastExposure(10));

    // The parts have unrelated types, and const void* lets them share one table. Callers use these
    // getters without a null check, so each has to answer an object even on a camera with no
    // parts.
    const std::vector<std::pair<const char*, const void*>> getters = {
        {"details", camera->GetCameraDetails()},
        {"black level", camera->GetBlackLevelControl()},
        {"camera control", camera->GetCameraControl()},
        {"options", camera->GetCameraSpecificOptions()},
        {"column repair", camera->GetColumnRepair()},
        {"EEPROM", camera->GetEEPDevice()},
        {"EEPROM 2", camera->GetEEPDevice2()},
        {"settings", camera->GetExposureSettings()},
        {"filter wheel", camera->GetFilterWheel()},
        {"uploader", camera->GetFirmwareUploader()},
        {"gain", camera->GetGainControl()},
        {"GPIO", camera->GetGPIOControl()},
        {"guiding", camera->GetGuidingControl()},
        {"hot pixels", camera->GetHotPixelRemover()},
        {"lens", camera->GetLensControl()},
        {"overlap", camera->GetOverlappedExposureControl()},
        {"post-processor", camera->GetPostProcessor()},
        {"pre-charge", camera->GetPrechargeMonitor()},
        {"preview", camera->GetPreviewControl()},
        {"shutter", camera->GetShutterControl()},
        {"temperature", camera->GetTemperatureControl()},
        {"voltage", camera->GetVoltageMonitor()},
    };
    for (const auto& [name, part] : getters) {
        SCOPED_TRACE(name);
        EXPECT_NE(part, nullptr);
    }
    // Compared by address: these empty controls are single shared objects, not ones made for this
    // camera.
    EXPECT_EQ(camera->GetBlackLevelControl(), &BlackLevelControlEmpty::App);
    EXPECT_EQ(camera->GetGuidingControl(), &GuidingControlEmpty::App);

    // Nothing called Shutdown before this, so the entry shows that deletion performs the shutdown
    // itself. It is the only entry because no journaled part was installed.
    camera.reset();
    EXPECT_EQ(Steps(journal), std::vector<std::string>{"Camera.DoShutdown"});
}

TEST(VexaCameraBaseTest, InstallingStartsTheThreadAndHandsThePreviewToTheSettings)
{
    CallJournal journal;
    TestCamera camera(&journal);
    auto* thread = new JournaledExposureThread(&journal);
    camera.InstallExposureThread(thread);
    // Installing is enough to start the thread; the test never calls Start itself.
    EXPECT_EQ(journal.Count("ExposureThread.Start"), 1u);
    EXPECT_EQ(camera.GetExposureInfo(), thread);
    // Before a thread is installed the camera answers the empty window message. From here on it
    // passes on the thread's own.
    EXPECT_EQ(camera.GetWindowMessage(), thread->GetWindowMessage());

    // Read before and after the install, so that the change to true can only come from installing
    // the preview control.
    EXPECT_FALSE(camera.GetExposureSettings()->GetIsPreview());
    auto* preview = new JournaledPreview(&journal);
    camera.InstallPreviewControl(preview);
    EXPECT_EQ(camera.GetPreviewControl(), preview);
    EXPECT_TRUE(camera.GetExposureSettings()->GetIsPreview());
}

TEST(VexaCameraBaseTest, DeletionJoinsThenDeletesThePartsInReverseOrderEachOnce)
{
    CallJournal journal;
    auto camera = std::make_unique<TestCamera>(&journal);
    InstallStandardParts(*camera, journal);
    // Four parts are installed already. The publisher, the GPIO control and the observer follow,
    // so the observer is the youngest and has to be deleted first.
    auto* publisher = new PublishingPart(&journal, "Publisher");
    camera->OwnPart(publisher);
    camera->InstallGPIOControl(new DeletionRecorder<GPIOControlEmpty>(&journal, "GPIO"));
    // Observes an earlier part: deleting forward would free the publisher under it.
    camera->OwnPart(new ObservingPart(&journal, "Observer", publisher->Changed()));
    // Shutting down first and then clearing leaves only the steps of the deletion itself in the
    // journal. The joins appear again all the same, since deletion repeats them whether or not a
    // shutdown came first.
    camera->Shutdown();
    journal.Clear();

    camera.reset();

    // The fake thread has no StopAndJoin: its destructor joins it.
    EXPECT_EQ(Steps(journal),
              (std::vector<std::string>{
                  "Wheel.StopAndJoin",
                  "Cooler.StopAndJoin",
                  "Observer.Deleted",
                  "GPIO.Deleted",
                  "Publisher.Deleted",
                  "ADC.Deleted",
                  "Wheel.Deleted",
                  "ExposureThread.Deleted",
                  "Cooler.Deleted",
              }));
}

TEST(VexaCameraBaseTest, ShutdownStopsInParallelLeavesNullObjectsAndRunsOnce)
{
    CallJournal journal;
    auto camera = std::make_unique<TestCamera>(&journal);
    InstalledParts parts = InstallStandardParts(*camera, journal);
    // Drops what installing recorded, such as the start of the thread.
    journal.Clear();

    camera->Shutdown();

    // All stop requests go out before the first wait, so the parts wind down side by side and the
    // waits overlap instead of adding up. Then the remaining threads are joined, youngest first.
    // The ADC, which has no thread here, is shut down after them, and DoShutdown comes last, when
    // no part is still working.
    EXPECT_EQ(Steps(journal),
              (std::vector<std::string>{
                  "Cooler.Shutdown",
                  "ExposureThread.Shutdown",
                  "Wheel.Shutdown",
                  "Cooler.WaitForShudown",
                  "ExposureThread.WaitForShutdown",
                  "Wheel.WaitForShutdown",
                  // A thread still leaving after its bounded wait ends before the device closes.
                  "Wheel.StopAndJoin",
                  "Cooler.StopAndJoin",
                  "ADC.Shutdown",
                  "Camera.DoShutdown",
              }));
    // Entries 0 to 2 are the three Shutdown calls of the list above, so these indexes have to
    // follow any change in that order.
    const auto entries = journal.Entries();
    EXPECT_EQ(entries[0].ints, std::vector<int64_t>{1});   // the cooler's bounded wait
    EXPECT_EQ(entries[1].ints, std::vector<int64_t>{0});
    EXPECT_EQ(entries[2].ints, std::vector<int64_t>{0});

    // The real parts still exist here and are deleted only with the camera, but the getters no
    // longer hand them out. A late caller therefore reaches an empty part instead of one that has
    // stopped.
    EXPECT_NE(camera->GetTemperatureControl(), parts.cooler);
    EXPECT_NE(dynamic_cast<TemperatureControlEmpty*>(camera->GetTemperatureControl()), nullptr);
    EXPECT_EQ(camera->GetFilterWheel(), &FilterWheelEmpty::App);
    EXPECT_EQ(camera->GetExposureInfo(), nullptr);
    EXPECT_FALSE(camera->StartExposure(0.0f));

    // A second call has to be silent: repeating it would close the device twice.
    journal.Clear();
    camera->Shutdown();
    EXPECT_TRUE(journal.Entries().empty());
    camera.reset();
    // Deletion after a shutdown may only join and delete. A further Shutdown or DoShutdown step
    // would fail here.
    for (const std::string& step : Steps(journal)) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(step.ends_with(".Deleted") || step.ends_with(".StopAndJoin"));
    }
}

TEST(VexaCameraBaseTest, StartsAnswerTheThreadsVerdictAndClearTheKillSwitchFirst)
{
    CallJournal journal;
    TestCamera camera(&journal);
    // The switch is static, so one left on by an earlier exposure would affect the next. It is
    // cleared even when the start is then refused for want of a thread.
    ExposureControlBase::KillDownloadThread.store(true);
    EXPECT_FALSE(camera.StartExposure(1.0f));
    EXPECT_FALSE(ExposureControlBase::KillDownloadThread.load());

    auto* thread = new JournaledExposureThread(&journal);
    camera.InstallExposureThread(thread);
    // Makes the thread stay in Exposing until released, so that "busy" is a certain state below
    // and not a matter of timing.
    thread->Hold(ExposureState::Exposing);
    // Set on the camera's settings, not passed to StartExposure; the check on the thread below
    // shows that the camera hands it over.
    camera.GetExposureSettings()->SetIsAwaitingTrigger(true);

    ExposureControlBase::KillDownloadThread.store(true);
    EXPECT_TRUE(camera.StartExposure(0.25f));
    EXPECT_FALSE(ExposureControlBase::KillDownloadThread.load());
    EXPECT_TRUE(thread->LastAwaitingTrigger());
    EXPECT_FALSE(thread->LastOverlapped());
    ASSERT_TRUE(thread->WaitUntilHeld(ExposureState::Exposing, 10000));

    // A busy thread refuses the next start, and so does the camera.
    EXPECT_FALSE(camera.StartExposure(0.25f));
    EXPECT_FALSE(camera.StartOverlappedExposure());
    // Lets the held exposure finish. The wait for its cycle is needed because a start that came
    // before the end would be refused like the two above.
    thread->ReleaseAll();
    ASSERT_TRUE(thread->WaitForCycles(1, 10000));
    EXPECT_TRUE(camera.StartOverlappedExposure());
    EXPECT_TRUE(thread->LastOverlapped());
    const auto starts = journal.Entries("ExposureThread.StartExposure");
    // Two accepted and two refused starts: the refusals come from the thread, so they are
    // journaled too. The very first start is not counted, as no thread was installed then.
    ASSERT_EQ(starts.size(), 4u);
}

TEST(VexaCameraBaseTest, JoinsReturnBeforeAnyPartIsDeletedWhileTheCoolerIsBusy)
{
    CallJournal journal;
    FakeCameraIO io;
    auto camera = std::make_unique<TestCamera>(&journal);
    std::promise<void> inUpdate;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Only the first update blocks. Later ones have to pass straight through, also because setting
    // the same promise twice throws.
    std::atomic<bool> first{true};
    auto* cooler = new RecordingCooler(&io, &journal, {});
    // Assigned before the cooler is installed, because its updates begin with the installation and
    // would otherwise race with this assignment.
    cooler->onUpdate = [&] {
        if (first.exchange(false)) {
            inUpdate.set_value();
            released.wait();
            journal.Record("Test", "UpdateReturns");
        }
    };
    camera->InstallTemperatureControl(cooler);
    camera->InstallGPIOControl(new DeletionRecorder<GPIOControlEmpty>(&journal, "GPIO"));
    // Deletion may begin only once the cooler is inside its update; otherwise the test could pass
    // without the join ever having had to wait.
    inUpdate.get_future().wait();

    // Deleting blocks until the update returns, and the update waits for this test, so doing it on
    // the test's own thread would lock up.
    std::thread deleter([&] {
        camera.reset();
        journal.Record("Test", "CameraDeleted");
    });
    // The camera's bounded waits end; its join does not.
    release.set_value();
    deleter.join();

    const auto steps = Steps(journal);
    // A step that is missing gets the position past the end. Both comparisons below then fail if
    // the step they expect first was never recorded.
    auto at = [&](const std::string& step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    EXPECT_LT(at("Test.UpdateReturns"), at("GPIO.Deleted"));
    EXPECT_LT(at("GPIO.Deleted"), at("Test.CameraDeleted"));
}

TEST(VexaCameraBaseTest, DeletingTheCameraDuringADarkFrameStopsTheCalculationFirst)
{
    CallJournal journal;
    auto camera = std::make_unique<TestCamera>(&journal);
    auto* thread = new JournaledExposureThread(&journal);
    camera->InstallExposureThread(thread);
    thread->Hold(ExposureState::Exposing);
    // The calculation gets a plain pointer to the camera and exposes through it, so it has to end
    // before the camera does. A result other than 0 stops the test here, before it waits for an
    // exposure.
    ASSERT_EQ(
        camera->GetHotPixelRemover()->HotPixelAdvancedStartCalculateHotPixels(camera.get(), 0.1f),
        0);
    ASSERT_TRUE(thread->WaitUntilHeld(ExposureState::Exposing, 10000));

    // The exposure is still held and nothing releases it beforehand, so deletion has to get past a
    // thread in the middle of its work.
    camera.reset();   // ASan: nothing of the camera is used after it went

    EXPECT_EQ(journal.Count("ExposureThread.Deleted"), 1u);
}

// --- Connection-state holds ---

TEST(VexaCameraBaseTest, OneRemovalReachesEveryHoldersWait)
{
    CallJournal journal;
    TestCamera camera(&journal);
    camera.SetConnectionState(CORVAN_CONNECTED);
    // Without this, the wake left by setting the state would let one of the waiters return before
    // the removal.
    camera.ConnectionState()->WaitForChange(CORVAN_CONNECTED, 0);   // takes the pending wake
    std::vector<std::future<CORVANCONNECTIONSTATE>> waiters;
    std::atomic<int> holding{0};
    for (int i = 0; i < 3; ++i)
        waiters.push_back(std::async(std::launch::async, [&] {
            // The hold is taken under the camera's lock, and the lock is given up before the wait.
            // Waiting with it would keep the other waiters from taking theirs.
            camera.Lock();
            CameraStateHold hold(&camera);
            ++holding;
            camera.UnLock();
            return hold.State()->WaitForChange(CORVAN_CONNECTED, -1);
        }));
    // All three have to be waiting before the state changes, so that a single change must wake
    // every one of them and not just the first.
    while (camera.State()->Waiters() < 3)
        std::this_thread::yield();

    camera.SetConnectionState(CORVAN_REMOVED);

    for (auto& waiter : waiters)
        EXPECT_EQ(waiter.get(), CORVAN_REMOVED);
}

TEST(VexaCameraBaseTest, DeletionReleasesEveryHolderAndWaitsForItsHold)
{
    CallJournal journal;
    RecordingLog log;
    auto camera = std::make_unique<TestCamera>(&journal);
    camera->SetConnectionState(CORVAN_REMOVED);
    camera->ConnectionState()->WaitForChange(CORVAN_REMOVED, 0);   // takes the pending wake

    // One waits for a change from the current state; one holds and waits only later.
    auto onCurrent = std::async(std::launch::async, [&, state = camera->ConnectionState()] {
        CameraStateHold hold(camera.get());
        return state->WaitForChange(CORVAN_REMOVED, -1);
    });
    // Once this waiter is counted, its lambda has also finished with camera.get(), which the
    // deleting thread is about to reset.
    while (camera->State()->Waiters() < 1)
        std::this_thread::yield();
    std::promise<void> late;
    // Taken on this thread, before deletion starts. The state pointer is read now because moving
    // the hold into the lambda leaves lateHolder empty.
    auto lateHolder = std::make_unique<CameraStateHold>(camera.get());
    auto* state = lateHolder->State();
    auto afterwards = std::async(std::launch::async, [&, hold = std::move(lateHolder)]() mutable {
        late.get_future().wait();
        // The state does not change again, so this wait can end only because the deletion releases
        // it.
        CORVANCONNECTIONSTATE seen = state->WaitForChange(CORVAN_REMOVED, -1);
        // Given up before returning, so that a finished future also means one hold fewer.
        hold.reset();
        return seen;
    });
    // And one the test keeps, which holds the deletion until it is given up.
    auto kept = std::make_unique<CameraStateHold>(camera.get());

    std::thread deleter([&] { camera.reset(); });
    // Comes after the deleting thread is launched, so the late holder may begin its wait before or
    // during the deletion; either way it has to return.
    late.set_value();
    EXPECT_EQ(onCurrent.get(), CORVAN_REMOVED);
    EXPECT_EQ(afterwards.get(), CORVAN_REMOVED);
    // Both futures have been collected, so two of the three holds are gone and only the kept one
    // is left, hence the 1 in the text. It shows that the deletion is waiting and has not
    // finished.
    ASSERT_TRUE(log.WaitFor("VexaCameraBase - Waiting for 1 connection-state holds", 30000));
    // Has to come before the join: the deletion waits for this hold, so joining first would never
    // end.
    kept.reset();
    deleter.join();
}

TEST(VexaCameraBaseTest, AHoldOnAnotherCameraIsEmpty)
{
    // No camera means no state: State() answers null, so code that may hold nothing has to ask
    // IsEmpty() before it uses the pointer.
    CameraStateHold hold(nullptr);
    EXPECT_TRUE(hold.IsEmpty());
    EXPECT_EQ(hold.State(), nullptr);
}
