/*
 * Stops the exposure thread at chosen points of its cycle and checks how it ends. Gates and hooks
 * in the rig's fakes park the worker or act from inside a step, so the shut-down always meets a
 * known state; the tests then poll HasStopped and read the log and journal. A worker stopped in a
 * wait, a download or the init task runs a shut-down sequence and logs "ET:Shutdown", while one
 * stopped during processing publishes its image and leaves without it. Repeated calls, deletion
 * during a download and the worker's label are covered too.
 */
#include "exposure/threads/ExposureThreadStandard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "platform/PlatformSleep.h"
#include "support/common/Eventually.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/ExposureThreadRig.h"

namespace VexaTest {
namespace {

constexpr int TimeoutMs = 10000;

TEST(ExposureThreadShutdownTest, AShutdownInAWaitOrADownloadRunsTheShutdownSequence)
{
    // hold closes the gate before the worker starts, and held waits until the worker has reached
    // it. The two waits come before the read-out, so they expect no read and no download; the
    // download row expects one of each, where a retry would make it two.
    struct Row
    {
        const char* name;
        float seconds;
        bool triggered;
        std::function<void(ExposureThreadRig&)> hold;
        std::function<bool(ExposureThreadRig&)> held;
        size_t reads;
        size_t downloads;
    };
    const std::vector<Row> rows = {
        {"in the trigger wait", 1.0f, true,
         [](ExposureThreadRig& rig) { rig.control.triggerGate.Hold(); },
         [](ExposureThreadRig& rig) { return rig.control.triggerGate.WaitUntilHeld(TimeoutMs); }, 0,
         0},
        {"in the host-timed wait", 5.0f, false,
         [](ExposureThreadRig& rig) { rig.Thread().holdWaits = true; },
         [](ExposureThreadRig& rig) {
             return rig.journal.WaitForCount("Thread.Wait", 1, TimeoutMs);
         },
         0, 0},
        // The abort ends the download: it is not retried and asks the camera for nothing more.
        {"in the download", 1.0f, false,
         [](ExposureThreadRig& rig) { rig.control.downloadGate.Hold(); },
         [](ExposureThreadRig& rig) { return rig.control.downloadGate.WaitUntilHeld(TimeoutMs); },
         1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        ExposureThreadRig rig;
        // The thread must exist before hold runs, since one row sets holdWaits on it, and must not
        // be started until hold has run.
        auto& thread = rig.Make();
        row.hold(rig);
        thread.Start();
        ASSERT_TRUE(rig.StartExposure(row.seconds, row.triggered));
        ASSERT_TRUE(row.held(rig));

        // No gate is released here, so the shut-down itself has to bring the worker out. Its wait
        // is bounded, which is why HasStopped is polled afterwards.
        thread.Shutdown(true);
        ASSERT_TRUE(Eventually([&] { return thread.HasStopped(); }, TimeoutMs));
        EXPECT_TRUE(log.Contains("ET:Shutdown"));
        EXPECT_EQ(log.Count("ET:Shutdown2"), 0u);
        EXPECT_EQ(rig.journal.Count("Sensor.ShutdownThreadBasedObjects"), 1u);
        EXPECT_EQ(rig.journal.Count("Shutter.CloseShutter"), 1u);
        EXPECT_EQ(rig.journal.Count("Control.SendReadCCD"), row.reads);
        EXPECT_EQ(rig.journal.Count("Control.DownloadExposure"), row.downloads);
        EXPECT_EQ(log.Count("Download Retrying!"), 0u);
        EXPECT_FALSE(thread.GetIsImageReady());
        EXPECT_EQ(rig.message.FireCount(), 0);
    }
}

TEST(ExposureThreadShutdownTest, AShutdownDuringProcessingLeavesTheStoppedFlagSet)
{
    RecordingLog log;
    ExposureThreadRig rig;
    auto& thread = rig.Make();
    // Called by the worker in the middle of its own step, so it must be the form that does not
    // wait.
    rig.hotPixels.onRemove = [&] { thread.Shutdown(false); };
    thread.Start();
    ASSERT_TRUE(rig.StartExposure(1.0f));

    // The cycle publishes and the thread leaves at the top of its loop, without the
    // shut-down sequence of a wake-up, but the end is known at once.
    ASSERT_TRUE(Eventually([&] { return thread.HasStopped(); }, TimeoutMs));
    // Records sleeps from here on. WaitForShutdown must return at once because the stopped flag is
    // set; if it were not, the wait would show up as recorded sleeps.
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    thread.WaitForShutdown();
    EXPECT_TRUE(sleeps.Sleeps().empty());
    EXPECT_TRUE(thread.GetIsImageReady());
    EXPECT_EQ(log.Count("ET:Shutdown"), 0u);
}

TEST(ExposureThreadShutdownTest, ABoundedShutdownGivesUpButTheDeleteWaitsForTheDownload)
{
    RecordingLog log;
    ExposureThreadRig rig;
    rig.control.downloadGate.Hold();
    // Stands for a download that an abort cannot interrupt: just the Release below ends it.
    rig.control.downloadGate.IgnoreAborts(true);
    auto& thread = rig.MakeAndStart();
    ASSERT_TRUE(rig.StartExposure(1.0f));
    ASSERT_TRUE(rig.control.downloadGate.WaitUntilHeld(TimeoutMs));

    {
        VexaCore::Platform::ScopedSleepRecorder sleeps;
        thread.Shutdown(true);
        // Twenty sleeps of 100 ms, so the bounded shut-down gives up after 2000 ms. The round
        // brackets matter: braces would make a vector of the two values 20 and 100.
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(20, 100));
    }
    EXPECT_FALSE(thread.HasStopped());

    std::atomic<bool> deleted{false};
    // Holds the check back until the deleter is running; otherwise the flag could be false just
    // because that thread had not started yet.
    std::latch deleting(1);
    std::thread deleter([&] {
        deleting.count_down();
        // Ends the object that thread refers to, so after the join the test reads the rig and the
        // log and no longer uses thread.
        rig.Destroy();
        deleted = true;
    });
    deleting.wait();
    EXPECT_FALSE(deleted.load()) << "the delete returned while the download still ran";
    // Has to come before the join: the delete waits for the download, so joining first would never
    // return.
    rig.control.downloadGate.Release();
    deleter.join();
    EXPECT_TRUE(deleted.load());
    // The aborted download was not retried; the worker ran its shut-down sequence.
    EXPECT_EQ(rig.journal.Count("Control.DownloadExposure"), 1u);
    EXPECT_TRUE(log.Contains("ET:Shutdown"));
}

TEST(ExposureThreadShutdownTest, ASecondStartOrShutdownDoesNothing)
{
    RecordingLog log;
    ExposureThreadRig rig;
    auto& thread = rig.Make();
    thread.Start();
    thread.Start();
    // Closing the gate after Start is early enough, because the worker enters the init task when
    // an exposure is started and not before.
    rig.control.initGate.Hold();
    ASSERT_TRUE(rig.StartExposure(1.0f));
    ASSERT_TRUE(rig.control.initGate.WaitUntilHeld(TimeoutMs));
    EXPECT_EQ(rig.control.initGate.Waiting(), 1) << "one worker took the start";

    // Told to stop in the init task: the worker runs its shut-down sequence after it.
    thread.Shutdown(false);
    rig.control.initGate.Release();
    ASSERT_TRUE(Eventually([&] { return thread.HasStopped(); }, TimeoutMs));
    EXPECT_EQ(log.Count("ET:Shutdown"), 1u);

    // The worker has already stopped, so even the waiting form must return without a sleep, and
    // neither call may run the sequence again.
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    thread.Shutdown(true);
    thread.Shutdown(false);
    EXPECT_TRUE(sleeps.Sleeps().empty());
    EXPECT_EQ(log.Count("ET:Shutdown"), 1u);
    EXPECT_EQ(rig.journal.Count("Sensor.ShutdownThreadBasedObjects"), 1u);
    EXPECT_EQ(rig.journal.Count("Control.InitExposure"), 1u);
    // Called twice after the worker has ended: the second call must cope with having nothing left
    // to join.
    thread.StopAndJoin();
    thread.StopAndJoin();
}

TEST(ExposureThreadShutdownTest, TheWorkerIsLabelledWithTheSerialAndARunningNumber)
{
    RecordingLog log;
    ExposureThreadRig first;
    ExposureThreadRig second;
    first.Details().SetSerialNumber("SER-A");
    second.Details().SetSerialNumber("SER-B");
    first.Make();
    second.Make();
    int a = 0;
    int b = 0;
    // The label can be read without Start. A result of 1 means that the text with the serial
    // matched and the number was read.
    ASSERT_EQ(std::sscanf(first.Thread().WorkerLabel(), "ExposureThread SER-A (%d)", &a), 1);
    ASSERT_EQ(std::sscanf(second.Thread().WorkerLabel(), "ExposureThread SER-B (%d)", &b), 1);
    // The number runs on across threads, so its value depends on how many were made before, and
    // just the step is checked: if the first is 7, the second must be 8.
    EXPECT_EQ(b, a + 1);
}

}   // namespace
}   // namespace VexaTest
