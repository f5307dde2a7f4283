/*
 * Checks what the standard exposure thread does in an uncancelled cycle, for each way of timing an
 * exposure: which calls it makes, in which order and under which lock, how long it waits, and what
 * it stamps, logs and publishes. Most tests are tables whose rows each get a fresh rig, a
 * configuration made before the worker starts, one exposure and a comparison with the call
 * journal. The length handed to StartExposure is the common thread: it picks the kind of exposure,
 * and it reappears in milliseconds, microseconds or as the distance between two time stamps.
 */
#include "exposure/threads/ExposureThreadStandard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/time/VexaTime.h"
#include "support/common/EventRecorder.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureStateTrail.h"
#include "support/exposure/ExposureThreadRig.h"
#include "support/exposure/Fx2ExposureDoubles.h"

namespace VexaTest {
namespace {

using VexaCore::ExposureState;
constexpr int TimeoutMs = 10000;

// The thread's calls into the exposure control, the sensor commands and its own waits, each
// as "fake.op(args)", with " io" when the worker held the camera I/O lock.
std::vector<std::string> ThreadCalls(const CallJournal& journal)
{
    // Journal order is kept, but the other fakes, such as the hot-pixel remover, are left out, so
    // a table row lists only the calls it is about.
    std::vector<std::string> calls;
    for (const JournalEntry& entry : journal.Entries())
        if (entry.fake == "Control" || entry.fake == "Sensor" || entry.fake == "Thread")
            calls.push_back(entry.Describe() + (entry.ioHeld ? " io" : ""));
    return calls;
}

int StampDifference(VexaCore::IExposureInfo& thread)
{
    // End less start, so a positive result means that the end lies later. The casts rely on both
    // stamps being VexaTime objects behind their interface.
    return VexaCore::VexaTime::DifferenceMS(
        static_cast<const VexaCore::VexaTime*>(thread.GetExposureEndTime()),
        static_cast<const VexaCore::VexaTime*>(thread.GetExposureStartTime()));
}

// Beyond the calls, each row also has to pass through the same four states, whether it is
// triggered, timed by either side or fails in the end.
TEST(ExposureThreadKindsTest, EachKindOfExposureMakesItsCallsInOrderWithTheTasksUnderTheLock)
{
    struct Row
    {
        const char* name;
        float seconds;
        bool triggered;
        // Changes the rig before its thread is made; null leaves the defaults.
        std::function<void(ExposureThreadRig&)> setUp;
        std::vector<std::string> calls;
        // False means that the retry fails too, which ends the cycle with the failed flag set and
        // no image.
        bool published;
    };
    // Turns on every rule that the host-timed row shows: amplifier on before the exposure, off
    // after the clear and off again after the download, with a register clear in the last 200 ms.
    const auto hostTimedRules = [](ExposureThreadRig& rig) {
        auto& details = rig.Details();
        details.SetEnableAmpBeforeLongExposure(true);
        details.SetDisableAmpAfterClearCCD(true);
        details.SetDisableAmpAfterExposure(true);
        details.SetClearVRegBeforeDownload(VexaCore::ClearVRegMode::Always);
        details.SetClearVRegMS(200);
        details.SetHasShutter(true);
        details.SetCanSwitchAmplifier(true);
        ASSERT_EQ(rig.Settings().SetInDarkMode(true), 0);
        // Not switched: the amplifier goes on before the exposure.
        ASSERT_EQ(rig.Settings().SetSwitchAmplifier(false), 0);
    };
    // InitExposure gets milliseconds and SendReadCCD microseconds: 1 s appears as 1000 and as
    // 1000000. In the host-timed rows the read request carries 0, because the time has already
    // passed in the waits, 4800 + 200 = 5000 ms. Calls without " io" are those during which the
    // worker must not hold the camera lock, above all the long waits.
    const std::vector<Row> rows = {
        {"bias: 0 s under the camera-timed limit",
         0.0f,
         false,
         nullptr,
         {"Control.InitExposure(0) io", "Control.SendReadCCD(1, 1, 0) io",
          "Control.DownloadExposure(0) io"},
         true},
        {"camera-timed, 1 s",
         1.0f,
         false,
         nullptr,
         {"Control.InitExposure(1000) io", "Control.SendReadCCD(1000000, 0, 0) io",
          "Control.DownloadExposure(0) io"},
         true},
        {"continuous, 0 s: nothing to read, retried, then one more read",
         0.0f,
         false,
         [](ExposureThreadRig& rig) {
             // Permission first, then the mode itself; the answer 0 is required, since the row
             // would otherwise run as a plain bias exposure.
             rig.Details().SetCanDoContinuousExposures(true);
             ASSERT_EQ(rig.Settings().SetIsContinuousExposure(true), 0);
         },
         {"Control.InitExposure(0) io", "Control.SendReadCCD(0, 0, 0) io",
          "Control.SendReadCCD(0, 0, 0) io", "Control.DownloadExposure(0) io"},
         false},
        {"host-timed, 5 s, with the amplifier rules",
         5.0f,
         false,
         hostTimedRules,
         {"Control.InitExposure(5000) io", "Sensor.EnableAmplifier(1)",
          "Sensor.StartManualExposure(1)", "Sensor.EnableAmplifier(0)",
          "Control.SetStartAndEndToNow(5000)", "Thread.Wait(4800)", "Sensor.ClearVReg()",
          "Thread.Wait(200)", "Control.SendReadCCD(0, 0, 0) io", "Control.DownloadExposure(0) io",
          "Sensor.EnableAmplifier(0) io"},
         true},
        {"triggered",
         1.0f,
         true,
         nullptr,
         {"Control.InitExposure(1000) io", "Control.InitWaitForTrigger()",
          "Control.WaitForTrigger(1)", "Control.DownloadExposure(0) io"},
         true},
        {"arming refused, 1 s: camera-timed",
         1.0f,
         true,
         [](ExposureThreadRig& rig) { rig.control.PushArm(false); },
         {"Control.InitExposure(1000) io", "Control.InitWaitForTrigger()",
          "Control.SendReadCCD(1000000, 0, 0) io", "Control.DownloadExposure(0) io"},
         true},
        {"arming refused, 3 s: host-timed",
         3.0f,
         true,
         [](ExposureThreadRig& rig) { rig.control.PushArm(false); },
         {"Control.InitExposure(3000) io", "Control.InitWaitForTrigger()",
          "Sensor.StartManualExposure(0)", "Control.SetStartAndEndToNow(3000)", "Thread.Wait(3000)",
          "Control.SendReadCCD(0, 0, 0) io", "Control.DownloadExposure(0) io"},
         true},
        {"trigger wait false: the read request is sent",
         1.0f,
         true,
         [](ExposureThreadRig& rig) { rig.control.PushTrigger(false); },
         {"Control.InitExposure(1000) io", "Control.InitWaitForTrigger()",
          "Control.WaitForTrigger(1)", "Control.SendReadCCD(1000000, 0, 0) io",
          "Control.DownloadExposure(0) io"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        auto rig = std::make_unique<ExposureThreadRig>();
        // Has to happen before MakeAndStart, so the worker never sees a half-made configuration.
        if (row.setUp)
            row.setUp(*rig);
        auto& thread = rig->MakeAndStart();
        ExposureStateTrail trail(&thread);
        ASSERT_TRUE(rig->StartExposure(row.seconds, row.triggered));
        // The last line of each cycle: the publication's time, or the failed retry.
        ASSERT_TRUE(log.WaitFor(row.published ? "ExposureThreadTime" : "Retry Failed!", TimeoutMs));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs)) << trail.Describe();

        EXPECT_EQ(ThreadCalls(rig->journal), row.calls);
        EXPECT_EQ(trail.States(),
                  (std::vector<ExposureState>{ExposureState::Waiting, ExposureState::Exposing,
                                              ExposureState::Downloading, ExposureState::Idle}))
            << trail.Describe();
        EXPECT_EQ(thread.GetIsImageReady(), row.published);
        EXPECT_EQ(thread.GetImageFailed(), !row.published);
        EXPECT_EQ(log.Count("Download Retrying!"), row.published ? 0u : 1u);
        // The 0.5 rounds before the cast cuts off: 1 s gives 1000.5 and so 1000.
        EXPECT_EQ(StampDifference(thread), static_cast<int>(row.seconds * 1000 + 0.5));
        EXPECT_FLOAT_EQ(thread.GetLastExposureLength(), row.seconds);
        // Each lock of the camera I/O was matched by an unlock, in the failing row too.
        EXPECT_TRUE(rig->io.Balanced());
    }
}

TEST(ExposureThreadKindsTest, TheEndStampRoundsTheLengthToTheNearestMillisecond)
{
    RecordingLog log;
    ExposureThreadRig rig;
    auto& thread = rig.MakeAndStart();
    // The first two lie on either side of half a millisecond: 0.4 + 0.5 = 0.9 is cut to 0, while
    // 0.6 + 0.5 = 1.1 is cut to 1.
    for (float seconds : {0.0004f, 0.0006f, 1.2345f, 2.0f}) {
        SCOPED_TRACE(seconds);
        ExposureStateTrail trail(&thread);
        ASSERT_TRUE(rig.StartExposure(seconds));
        EXPECT_EQ(StampDifference(thread), static_cast<int>(seconds * 1000 + 0.5));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
    }
}

// Runs 1 s normally and then 3 s as overlapped; the camera must be given the first length again,
// the host the second.
TEST(ExposureThreadKindsTest, AnOverlappedStartKeepsThePreviousLengthForTheCamera)
{
    RecordingLog log;
    ExposureThreadRig rig;
    auto& thread = rig.MakeAndStart();
    {
        // Ends with its block, so the trail for the second exposure starts counting Idle from
        // zero.
        ExposureStateTrail trail(&thread);
        ASSERT_TRUE(rig.StartExposure(1.0f));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));
    }
    ExposureStateTrail trail(&thread);
    ASSERT_TRUE(rig.StartExposure(3.0f, false, true));
    ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));

    const auto inits = rig.journal.Entries("Control.InitExposure");
    ASSERT_EQ(inits.size(), 2u);
    // The overlapped start asked for 3 s, yet init gets the previous 1000 ms, and the read request
    // below the matching 1000000.
    EXPECT_EQ(inits[1].ints, (std::vector<int64_t>{1000}));
    EXPECT_EQ(rig.journal.Entries("Control.SendReadCCD")[1].ints,
              (std::vector<int64_t>{1000000, 0, 0}));
    // What the host reads is the length it asked for.
    EXPECT_FLOAT_EQ(thread.GetLastExposureLength(), 3.0f);
    EXPECT_EQ(StampDifference(thread), 3000);
}

TEST(ExposureThreadKindsTest, TheDownloadResultsFollowUpsReachTheLiveSettings)
{
    struct Row
    {
        const char* name;
        // The first value says whether the download succeeded, the third reports the
        // awaiting-trigger error and the fourth the black-level error.
        ScriptedExposureControl::Download download;
        bool awaitingAfter;
        int binningFires;
    };
    const std::vector<Row> rows = {
        {"a plain download", {true, false, false, false}, true, 0},
        {"awaiting-trigger error: the flag is cleared", {true, false, true, false}, false, 0},
        {"black-level error: the same bins again", {true, false, false, true}, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        ExposureThreadRig rig;
        rig.Settings().SetBinning(2, 2);
        rig.Settings().SetIsAwaitingTrigger(true);
        rig.control.PushDownload(row.download);
        auto& thread = rig.MakeAndStart();
        // Created after SetBinning above, so that call's own event is not counted.
        EventRecorder binning(rig.Settings().BinningUpdated());
        ExposureStateTrail trail(&thread);
        ASSERT_TRUE(rig.StartExposure(1.0f));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));

        EXPECT_EQ(rig.Settings().GetIsAwaitingTrigger(), row.awaitingAfter);
        // After a black-level error the event fires although the bins stay at 2 by 2: the same
        // values are set again for the sake of the event.
        EXPECT_EQ(binning.Count(), row.binningFires);
        EXPECT_EQ(rig.Settings().GetXBin(), 2);
        EXPECT_EQ(rig.Settings().GetYBin(), 2);
        // Neither error costs the image; the download itself succeeded in all three rows.
        EXPECT_TRUE(thread.GetIsImageReady());
    }
}

// A clear splits the wait in two: the adjusted length less the clear time, then the clear time
// after the registers are cleared. Without a clear there is one wait for the whole adjusted
// length.
TEST(ExposureThreadKindsTest, TheHostTimedWaitsAreTheAdjustedLengthLessTheClearAndNeverNegative)
{
    using Mode = VexaCore::ClearVRegMode;
    struct Row
    {
        const char* name;
        float seconds;
        // Milliseconds taken off the length before the wait: 2450 less 500 leaves 1950.
        int adjustment;
        Mode mode;
        int clearMs;
        std::vector<int64_t> waits;
        bool clears;
    };
    // With a clear, 5000 - 200 = 4800 is waited first and 200 after it. A clear time of -5 counts
    // as 0 in both places: the first wait is 5000, not 5005, and the second is 0. The clear still
    // happens in that row.
    const std::vector<Row> rows = {
        {"5 s, always cleared", 5.0f, 0, Mode::Always, 200, {4800, 200}, true},
        {"5 s, cleared for long exposures", 5.0f, 0, Mode::LongExposures, 200, {4800, 200}, true},
        {"2.4 s is not long", 2.4f, 0, Mode::LongExposures, 200, {2400}, false},
        {"2.45 s, 500 ms of the camera's own", 2.45f, 500, Mode::Never, 200, {1950}, false},
        // The adjustment leaves 1 ms, less the clear time: it would be -199, which means no
        // limit at all.
        {"a delay above the length", 2.5f, 3000, Mode::Always, 200, {0, 200}, true},
        {"a negative clear time waits nothing", 5.0f, 0, Mode::Always, -5, {5000, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        ExposureThreadRig rig;
        rig.Details().SetExposureTimeoutAdjustment(row.adjustment);
        rig.Details().SetClearVRegBeforeDownload(row.mode);
        rig.Details().SetClearVRegMS(row.clearMs);
        auto& thread = rig.MakeAndStart();
        ExposureStateTrail trail(&thread);
        ASSERT_TRUE(rig.StartExposure(row.seconds));
        ASSERT_TRUE(trail.WaitForIdle(1, TimeoutMs));

        std::vector<int64_t> waits;
        for (const JournalEntry& wait : rig.journal.Entries("Thread.Wait")) {
            // The first argument of a wait is its length in milliseconds.
            waits.push_back(wait.ints[0]);
            EXPECT_FALSE(wait.ioHeld) << "the exposure wait holds no lock";
        }
        EXPECT_EQ(waits, row.waits);
        EXPECT_EQ(rig.journal.Count("Sensor.ClearVReg"), row.clears ? 1u : 0u);
        EXPECT_TRUE(thread.GetIsImageReady());
    }
}

TEST(ExposureThreadKindsTest, AHostTimedCycleLogsItsStepsAndMarksWithTheFixedTexts)
{
    RecordingLog log;
    // A journal of its own, so the clock's entries do not mix with those of the rig.
    CallJournal clockJournal;
    // The library's clock moves only by the thread's waits, so every time in the lines is known.
    SleepDrivenClock clock(&clockJournal);
    ExposureThreadRig rig;
    rig.Details().SetClearVRegBeforeDownload(VexaCore::ClearVRegMode::Always);
    rig.Details().SetClearVRegMS(200);
    // Made but not started, because onWait has to be in place before the worker can reach its
    // first wait.
    auto& thread = rig.Make();
    // The fake wait takes no real time, so the clock is moved by the length asked for: 4800, then
    // 200.
    thread.onWait = [&](int ms) { clock.Advance(ms); };
    thread.Start();
    ASSERT_TRUE(rig.StartExposure(5.0f));
    ASSERT_TRUE(log.WaitFor("ExposureThreadTime", TimeoutMs));

    std::vector<std::string> cycle;
    // Keeps the lines that begin with one of the two prefixes. "Start Exposure:" has the word
    // further on and stays out.
    for (const std::string& line : log.Lines())
        if (line.rfind("***", 0) == 0 || line.rfind("Exposure", 0) == 0)
            cycle.push_back(line);
    // Each mark shows the time since the first mark and then since the one before. After the first
    // wait both are 4800; after the second they are 5000 and 200. All other steps add 0, since
    // only waits move the clock.
    EXPECT_EQ(cycle,
              (std::vector<std::string>{
                  "***ExpDebugTime InitExposureStart:  0 0",
                  "***ExpDebugTime InitExposureEnd:  0 0",
                  "***ExpDebugTime PerformExposureStart:  0 0",
                  "***ExpDebugTime StartManualExposure1:  0 0",
                  "***ExpDebugTime StartManualExposure2:  0 0",
                  "***ExpDebugTime StartManualExposure3:  4800 4800",
                  "***ExpDebugTime PerformExposureEnd:  5000 200",
                  "***ExpDebugTime DownloadExposureStart:  5000 0",
                  // Mark 1, then each mark's distance from the one before.
                  "ExposureLength: 0 0 4800 200 0 0",
                  "***ExpDebugTime DownloadExposureEnd:  5000 0",
                  "Exposure Downloaded",
                  "ExposureThreadTime 5000",
              }));
}

}   // namespace
}   // namespace VexaTest
