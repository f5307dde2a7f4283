/*
 * Runs the standard exposure thread on a rig of scripted fakes and checks what a cancel or a
 * second start does to a cycle caught at a known point. Gates hold the worker inside a step until
 * the test has acted, so the meeting point is fixed by order and not by timing. What happened is
 * then read from the state trail, the call journal and the log lines. A recorder has to exist
 * before the event it is to catch, and a gate is held before the exposure starts and released
 * within the same test.
 */
#include "exposure/threads/ExposureThreadStandard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformSleep.h"
#include "support/common/EventRecorder.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/ExposureThreadRig.h"

namespace VexaTest {
namespace {

using VexaCore::ExposureState;
// Upper limit for each wait on the worker: a cycle that never reaches the awaited point fails the
// test instead of hanging it.
constexpr int TimeoutMs = 10000;

// Where a cancel meets the cycle.
enum class Moment
{
    // Start and cancel are both made before Start(), so the worker's first look finds an exposure
    // that is already cancelled.
    BeforeTheThreadWakes,
    InTheInitTask,
    // Needs a length that the host times itself, hence 5 s in this case and 1 s in the others.
    InTheHostTimedWait,
    InTheDownload,
};

// Each row runs one cycle on a fresh rig, brings the cancel to its moment, waits for the cancelled
// cycle's last log line and then checks the same end for all rows; only the counts of inits, reads
// and aborted downloads differ.
TEST(ExposureThreadCancelTest, ACancelAtEachMomentEndsIdleWithNothingPublishedAndNoMessage)
{
    struct Row
    {
        const char* name;
        Moment moment;
        bool canAbort;
        size_t inits;
        // Expected read requests and also expected downloads, since a request that was sent is
        // followed by one download here.
        size_t reads;
        bool downloadAborted;   // the one download saw the abort flag
    };
    // The ability to abort decides how much of the cycle still runs. A cancel in the init task
    // gives 1 init and 0 reads if the camera can abort, but 1 and 1 if it cannot, because the
    // image is read out before it is dropped. Before the thread wakes, both kinds give 0 and 0.
    const std::vector<Row> rows = {
        {"before the thread wakes, can abort", Moment::BeforeTheThreadWakes, true, 0, 0, false},
        {"before the thread wakes, cannot", Moment::BeforeTheThreadWakes, false, 0, 0, false},
        {"in the init task, can abort: stops after it", Moment::InTheInitTask, true, 1, 0, false},
        {"in the init task, cannot: read out and dropped", Moment::InTheInitTask, false, 1, 1,
         false},
        {"in the host-timed wait, can abort: no read request", Moment::InTheHostTimedWait, true, 1,
         0, false},
        {"in the host-timed wait, cannot: read out and dropped", Moment::InTheHostTimedWait, false,
         1, 1, false},
        {"in the download, can abort: not retried", Moment::InTheDownload, true, 1, 1, true},
        {"in the download, cannot: completed and dropped", Moment::InTheDownload, false, 1, 1,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the rig and so destroyed after it; the trail below, declared after the
        // rig, goes before the thread it watches.
        RecordingLog log;
        ExposureThreadRig rig;
        rig.Details().SetCanAbortExposureBeforeDownload(row.canAbort);
        auto& thread = rig.Make();
        // Set before Start(), while no worker is running that could read it.
        thread.holdWaits = true;
        ExposureStateTrail trail(&thread);
        const float seconds = row.moment == Moment::InTheHostTimedWait ? 5.0f : 1.0f;

        switch (row.moment) {
            case Moment::BeforeTheThreadWakes:
                // The start is accepted although no worker runs yet; the request waits for Start()
                // below.
                ASSERT_TRUE(rig.StartExposure(seconds));
                ASSERT_TRUE(thread.CancelExposure());
                thread.Start();
                break;
            case Moment::InTheInitTask:
                // Held before the exposure starts, so the worker cannot slip past the init task
                // before the cancel is made.
                rig.control.initGate.Hold();
                thread.Start();
                ASSERT_TRUE(rig.StartExposure(seconds));
                ASSERT_TRUE(rig.control.initGate.WaitUntilHeld(TimeoutMs));
                ASSERT_TRUE(thread.CancelExposure());
                rig.control.initGate.Release();
                break;
            case Moment::InTheHostTimedWait:
                thread.Start();
                ASSERT_TRUE(rig.StartExposure(seconds));
                // No gate is needed here: the journal entry of the wait shows that the worker has
                // got there.
                ASSERT_TRUE(rig.journal.WaitForCount("Thread.Wait", 1, TimeoutMs));
                ASSERT_TRUE(thread.CancelExposure());
                break;
            case Moment::InTheDownload:
                rig.control.downloadGate.Hold();
                thread.Start();
                ASSERT_TRUE(rig.StartExposure(seconds));
                ASSERT_TRUE(rig.control.downloadGate.WaitUntilHeld(TimeoutMs));
                // With a camera that can abort, the gate stays held after this call, so the
                // download has to end through the abort flag.
                ASSERT_TRUE(thread.CancelExposure());
                // A camera that cannot abort finishes its download on its own.
                if (!row.canAbort)
                    rig.control.downloadGate.Release();
                break;
        }
        // Written at the end of a cancelled cycle; a cancel in idle leaves it out. Checking
        // earlier would race with the worker.
        ASSERT_TRUE(log.WaitFor("ET:Shutdown2", TimeoutMs));
        // Matters to the abortable download row, whose gate is still held. Releasing it only after
        // the shutdown line proves that the cancel ended the download, not the gate.
        rig.control.downloadGate.Release();

        EXPECT_EQ(thread.GetExposureState(), ExposureState::Idle);
        const std::vector<ExposureState> states = trail.States();
        // Fatal on failure, because the index size() - 2 below would wrap around on a shorter
        // trail.
        ASSERT_GE(states.size(), 3u) << trail.Describe();
        EXPECT_EQ(states.back(), ExposureState::Idle) << trail.Describe();
        // Nothing after the cancel but its own end: no state the thread entered over it.
        EXPECT_EQ(states[states.size() - 2], ExposureState::Aborting) << trail.Describe();
        // Clean-up and shutter closing happen once in each row, even where the exposure never
        // reached the init task.
        EXPECT_EQ(rig.journal.Count("Sensor.CleanUpAfterCancel"), 1u);
        EXPECT_EQ(rig.journal.Count("Shutter.CloseShutter"), 1u);
        EXPECT_EQ(rig.journal.Count("Control.InitExposure"), row.inits);
        EXPECT_EQ(rig.journal.Count("Control.SendReadCCD"), row.reads);
        const auto downloads = rig.journal.Entries("Control.DownloadExposure");
        ASSERT_EQ(downloads.size(), row.reads);
        if (!downloads.empty()) {
            // The first argument is the abort flag as the download saw it. It stays 0 for a camera
            // that cannot abort, although a cancel was made.
            EXPECT_EQ(downloads[0].ints[0], row.downloadAborted ? 1 : 0);
        }
        EXPECT_EQ(log.Count("Download Retrying!"), 0u);
        // A download completed after the cancel must leave no trace either: not ready, not failed,
        // no buffer, no message to the host.
        EXPECT_FALSE(thread.GetIsImageReady());
        EXPECT_FALSE(thread.GetImageFailed());
        EXPECT_EQ(thread.GetImageBuffer(), nullptr);
        EXPECT_EQ(rig.message.FireCount(), 0);
        EXPECT_EQ(rig.journal.Count("HotPixels.RemoveHotPixels"), 0u);
    }
}

// Cancels after a published image, then runs a second exposure to show that the idle cancel left
// nothing behind for it.
TEST(ExposureThreadCancelTest, ACancelInIdleAnswersTrueAndChangesNothing)
{
    for (bool canAbort : {true, false}) {
        SCOPED_TRACE(canAbort ? "can abort" : "cannot abort");
        RecordingLog log;
        ExposureThreadRig rig;
        rig.Details().SetCanAbortExposureBeforeDownload(canAbort);
        auto& thread = rig.MakeAndStart();
        {
            ExposureStateTrail trail(&thread);
            ASSERT_TRUE(rig.StartExposure(1.0f));
            // The first cycle has to be over before the next trail opens, or its own transitions
            // would be taken for effects of the cancel.
            ASSERT_TRUE(log.WaitFor("ExposureThreadTime", TimeoutMs));
        }
        ExposureStateTrail trail(&thread);
        EXPECT_TRUE(thread.CancelExposure());
        EXPECT_TRUE(log.Contains("Cancel Exposure:"));
        EXPECT_TRUE(trail.States().empty()) << trail.Describe();
        EXPECT_TRUE(thread.GetIsImageReady());
        EXPECT_EQ(rig.journal.Count("Sensor.CleanUpAfterCancel"), 0u);

        // The abort flag was left alone: the next download is not aborted.
        ExposureStateTrail next(&thread);
        ASSERT_TRUE(rig.StartExposure(1.0f));
        ASSERT_TRUE(next.WaitForIdle(1, TimeoutMs));
        // Entry 1 is the second exposure's download; entry 0 belongs to the first.
        EXPECT_EQ(rig.journal.Entries("Control.DownloadExposure")[1].ints[0], 0);
        EXPECT_EQ(log.Count("ET:Shutdown2"), 0u);
    }
}

// --- StartExposure ---

class ExposureThreadStartTest : public ::testing::Test
{
protected:
    // A cancelled exposure that stays Aborting until the download gate opens: a camera that
    // cannot abort reads its image out first.
    void HoldAborting()
    {
        // Without this the cancel would abort the download, and the state would not stay Aborting
        // behind the gate.
        rig.Details().SetCanAbortExposureBeforeDownload(false);
        rig.control.downloadGate.Hold();
        thread = &rig.MakeAndStart();
        ASSERT_TRUE(rig.StartExposure(1.0f));
        ASSERT_TRUE(rig.control.downloadGate.WaitUntilHeld(TimeoutMs));
        ASSERT_TRUE(thread->CancelExposure());
        ASSERT_EQ(thread->GetExposureState(), ExposureState::Aborting);
    }

    RecordingLog log;
    ExposureThreadRig rig;
    // Null until a test stores the address of the thread that the rig hands back.
    TestableExposureThread* thread = nullptr;
};

TEST_F(ExposureThreadStartTest, AStartWhileExposingIsRefusedAtOnce)
{
    // Stops the worker at the read request, which keeps the state at Exposing while the second
    // start is tried.
    rig.control.readGate.Hold();
    thread = &rig.MakeAndStart();
    ASSERT_TRUE(rig.StartExposure(1.0f));
    ASSERT_TRUE(rig.control.readGate.WaitUntilHeld(TimeoutMs));
    ASSERT_EQ(thread->GetExposureState(), ExposureState::Exposing);

    VexaCore::Platform::ScopedSleepRecorder sleeps;
    EXPECT_FALSE(rig.StartExposure(2.0f));
    // No sleep at all shows that the refusal did not go through the wait that a start makes while
    // Aborting.
    EXPECT_TRUE(sleeps.Sleeps().empty());
    EXPECT_EQ(log.Count("... Aborting"), 0u);
    // The refused 2 s must not replace the length of the running exposure.
    EXPECT_FLOAT_EQ(thread->GetLastExposureLength(), 1.0f);
    rig.control.readGate.Release();
}

TEST_F(ExposureThreadStartTest, AStartWhileAbortingThroughoutWaitsFiftyTimesAndIsRefused)
{
    HoldAborting();
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    EXPECT_FALSE(rig.StartExposure(2.0f));

    // Parentheses, not braces: fifty elements of 100, so fifty sleeps of 100 ms, nominally 5 s.
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(50, 100));
    std::vector<std::string> expected;
    // One line belongs to each sleep, numbered from 0 to 49.
    for (int i = 0; i < 50; ++i)
        expected.push_back("... Aborting " + std::to_string(i));
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.rfind("... Aborting", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(lines, expected);
    // The one line is from the first exposure; a refused start does not log itself as started.
    EXPECT_EQ(log.Count("Start Exposure:"), 1u);
    rig.control.downloadGate.Release();
}

TEST_F(ExposureThreadStartTest, AStartThatSeesIdleDuringItsWaitIsTaken)
{
    constexpr int IdleAtSleep = 3;
    HoldAborting();
    // Opened once the state is Aborting, so the first Idle it records is the end of the cancelled
    // cycle.
    ExposureStateTrail trail(thread);
    int seen = 0;
    // Runs inside the start's own sleep. The third call opens the gate and waits for Idle before
    // it returns, so the start's next look at the state finds Idle and no fourth sleep follows.
    VexaCore::Platform::ScopedSleepRecorder sleeps([&](int) {
        if (++seen == IdleAtSleep) {
            rig.control.downloadGate.Release();
            ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
        }
    });
    EXPECT_TRUE(rig.StartExposure(2.0f));
    EXPECT_EQ(sleeps.Sleeps().size(), static_cast<size_t>(IdleAtSleep));
    EXPECT_EQ(log.Count("... Aborting"), static_cast<size_t>(IdleAtSleep));

    ASSERT_TRUE(log.WaitFor("ExposureThreadTime", TimeoutMs));
    EXPECT_TRUE(thread->GetIsImageReady());
    // The latest init carries the new 2 s as 2000 ms, not the cancelled exposure's 1000.
    EXPECT_EQ(rig.journal.Entries("Control.InitExposure").back().ints[0], 2000);
}

TEST_F(ExposureThreadStartTest, AStartAfterAnImageClearsReadyWithAnEventAndClearsFailed)
{
    thread = &rig.MakeAndStart();
    EventRecorder ready(thread->ImageReadyChanged());
    {
        ExposureStateTrail trail(thread);
        ASSERT_TRUE(rig.StartExposure(1.0f));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
    }
    ASSERT_TRUE(thread->GetIsImageReady());
    ASSERT_EQ(ready.Count(), 1);

    // Keeps the worker from publishing a second image before the checks, so the cleared flag and
    // its event can only come from the start.
    rig.control.initGate.Hold();
    ASSERT_TRUE(rig.StartExposure(1.0f));
    EXPECT_FALSE(thread->GetIsImageReady());
    EXPECT_EQ(ready.Count(), 2);
    // The event was fired from within StartExposure, on the thread that called it.
    EXPECT_EQ(ready.Threads().back(), std::this_thread::get_id());
    rig.control.initGate.Release();

    // A failed cycle, then a start: failed is cleared on the caller's thread.
    ASSERT_TRUE(log.WaitForCount("ExposureThreadTime", 2, TimeoutMs));
    // Set as the default instead of pushed once, so that a retried download fails as well.
    rig.control.SetDefaultDownload({false, false, false, false});
    {
        ExposureStateTrail trail(thread);
        ASSERT_TRUE(rig.StartExposure(1.0f));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
    }
    ASSERT_TRUE(thread->GetImageFailed());
    rig.control.initGate.Hold();
    ASSERT_TRUE(rig.StartExposure(1.0f));
    EXPECT_FALSE(thread->GetImageFailed());
    rig.control.initGate.Release();
}

// Whether another thread holds lock now (asked from a thread of its own: the lock is
// recursive, so the holder's own try would pass).
bool HeldElsewhere(VexaCore::VexaLock& lock)
{
    bool free = false;
    std::thread probe([&] {
        // The try and the unlock have to be on the same thread; a lock left taken here would make
        // each later probe report it as held.
        free = lock.TryLock();
        if (free)
            lock.Unlock();
    });
    // The join comes before free is read, so the probe's write is complete and visible.
    probe.join();
    return !free;
}

TEST_F(ExposureThreadStartTest, StartsAndCancelsHoldTheStartLockForTheirWholeRun)
{
    rig.Details().SetCanAbortExposureBeforeDownload(false);
    rig.control.downloadGate.Hold();
    thread = &rig.MakeAndStart();
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> probes;
    // Adds " free" when the lock is not held, so a gap in the locking shows up as a differing
    // entry in the comparison below.
    auto probe = [&](const char* where) {
        probes.push_back(std::string(where) + (HeldElsewhere(thread->StartLock()) ? "" : " free"));
    };
    EventRecorder startTime(thread->ExposureStartTimeInfoChanged(), [&] { probe("start"); });
    // The worker changes the state too; the thread check keeps its events out of the list, which
    // is filled from the caller's thread without a lock of its own.
    EventRecorder states(thread->ExposureStateChanged(), [&] {
        if (std::this_thread::get_id() == caller &&
            thread->GetExposureState() == ExposureState::Aborting)
            probe("cancel");
    });

    ASSERT_TRUE(rig.StartExposure(1.0f));
    ASSERT_TRUE(rig.control.downloadGate.WaitUntilHeld(TimeoutMs));
    ASSERT_TRUE(thread->CancelExposure());
    ExposureStateTrail trail(thread);
    int sleeps = 0;
    VexaCore::Platform::ScopedSleepRecorder recorder([&](int) {
        probe("waiting for Idle");
        if (++sleeps == 2) {
            rig.control.downloadGate.Release();
            ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
        }
    });
    // A second starter, the way the dark-frame calculation starts without the camera lock:
    // it meets a start that holds the lock throughout, never its snapshot half-written.
    ASSERT_TRUE(rig.StartExposure(2.0f));

    // In order: the first start, the cancel, two sleeps of the second start while Aborting, then
    // that start going ahead once the second sleep has brought Idle.
    EXPECT_EQ(probes,
              (std::vector<std::string>{"start", "cancel", "waiting for Idle", "waiting for Idle",
                                        "start"}));
    EXPECT_FALSE(HeldElsewhere(thread->StartLock())) << "released after each call";
}

TEST_F(ExposureThreadStartTest, EachStartLogsTheProcessWideRunningNumber)
{
    thread = &rig.MakeAndStart();
    ExposureStateTrail trail(thread);
    ASSERT_TRUE(rig.StartExposure(1.5f));
    ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
    ASSERT_TRUE(rig.StartExposure(0.25f));
    // The count runs over the whole life of the trail, so the second exposure's end is Idle number
    // 2.
    ASSERT_TRUE(trail.WaitForIdle(2, TimeoutMs));

    std::vector<std::string> starts;
    for (const std::string& line : log.Lines())
        if (line.rfind("Start Exposure: ", 0) == 0)
            starts.push_back(line);
    ASSERT_EQ(starts.size(), 2u);
    int first = 0, second = 0, ms = 0;
    // Two conversions succeed only if the fixed text between them, with the length at two
    // decimals, matches as well. What follows the last number is not covered, hence the separate
    // check of the ending.
    ASSERT_EQ(std::sscanf(starts[0].c_str(), "Start Exposure: %d 1.50ms (%d)", &first, &ms), 2);
    EXPECT_TRUE(starts[0].ends_with(")\r\n")) << starts[0];
    ASSERT_EQ(std::sscanf(starts[1].c_str(), "Start Exposure: %d 0.25ms (%d)", &second, &ms), 2);
    // Only the step is checked, since earlier starts in the same process have already moved the
    // number on.
    EXPECT_EQ(second, first + 1);
}

}   // namespace
}   // namespace VexaTest
