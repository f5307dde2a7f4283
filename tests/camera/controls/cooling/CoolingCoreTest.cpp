/*
 * Tests the shared cooling logic in TemperatureControlBase through RecordingCooler, a family that
 * journals its device steps instead of performing them. Construction probes the camera, refreshes
 * once and starts a worker if there is something to cool; later calls either answer from the cache
 * or run a family step under the I/O lock. Most tests stop the worker through Make and call
 * ThreadPass themselves, so that passes happen at known points. The lifetime test at the end keeps
 * the real worker, to show that destruction waits for a pass already under way.
 */
#include "camera/controls/cooling/TemperatureControlBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/threading/VexaWorker.h"
#include "platform/PlatformSleep.h"
#include "support/camera/RecordingControls.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/LockHolder.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;
using namespace VexaTest;
using Probe = RecordingCooler::Probe;
using Platform::ScopedSleepRecorder;

namespace {

// Lets the expected steps be written as a bare list and compared directly with Steps() or the log.
std::vector<std::string> Lines(std::initializer_list<const char*> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}

// The cooling base with a recording family, its worker stopped right after construction so
// that the test drives every pass itself.
class CoolingCore : public testing::Test
{
protected:
    // Construction has already refreshed a cooled camera when this returns, so the journal holds a
    // DoUpdate entry; tests that compare steps clear it first. StopAndJoin ends only the thread:
    // setters and ThreadPass still work afterwards.
    std::unique_ptr<RecordingCooler> Make(const Probe& probe)
    {
        auto cooler = std::make_unique<RecordingCooler>(&io, &journal, probe);
        cooler->StopAndJoin();
        return cooler;
    }
    // The steps the family ran since the journal was last cleared, each with " unlocked" when
    // it ran without the I/O lock.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        for (const JournalEntry& entry : journal.Entries()) {
            std::string step = entry.op;
            for (int64_t value : entry.ints)
                step += " " + std::to_string(value);
            steps.push_back(step + (entry.ioHeld ? "" : " unlocked"));
        }
        return steps;
    }

    // Set up with the fixture, before a cooler is built, so that the lines logged during
    // construction are caught.
    RecordingLog log;
    FakeCameraIO io;
    CallJournal journal{&io};
};

}   // namespace

TEST_F(CoolingCore, ACooledCameraIsRefreshedOnceUnderTheLockBeforeItsWorkerStarts)
{
    // The probe values are, in order, the sensor count, the sensor type (1 for 10-bit, 2 for
    // 12-bit), the cooler flags, the lowest and highest power level, and whether there is a window
    // heater. The log line shows the count and the flags, with 0x10 printed as 16.
    RecordingCooler cooler(&io, &journal, Probe{2, 1, 0x10, 0, 10, false});
    EXPECT_EQ(log.Lines(), Lines({"** Cooling Initialise 2 16", "\tHas Temp Control"}));
    EXPECT_EQ(Steps(), Lines({"DoUpdate 0"}));   // 0: no worker yet
    EXPECT_TRUE(cooler.WorkerRunning());
    cooler.StopAndJoin();
    cooler.StopAndJoin();   // idempotent
    EXPECT_FALSE(cooler.WorkerRunning());
    EXPECT_TRUE(io.Balanced());
}

TEST_F(CoolingCore, ACameraWithoutSensorsOrSwitchedCoolerGetsNoThreadAndStopsAtOnce)
{
    struct Row
    {
        const char* name;
        Probe probe;
        bool cools;
    };
    // Cooling needs a sensor or the switch bit 0x04. A regulating cooler, 0x10, does not count
    // without a sensor to regulate by, and flags of -1 mean no answer, so the 0x04 bit contained
    // in -1 must not be taken for a real one.
    const Row rows[] = {
        {"no sensors, no bits", {0, 0, 0x00, 0, 0, false}, false},
        {"no sensors, a regulating cooler", {0, 0, 0x10, 0, 0, false}, false},
        {"no answer: flags -1 although all its bits are set", {0, 0, -1, 0, 0, false}, false},
        {"a cooler that only switches", {0, 0, 0x04, 0, 0, false}, true},
        {"sensors and no cooler bits", {1, 1, 0x00, 0, 0, false}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        journal.Clear();
        RecordingCooler cooler(&io, &journal, row.probe);
        EXPECT_EQ(cooler.WorkerRunning(), row.cools);
        EXPECT_EQ(log.Lines().back(),
                  row.cools ? "\tHas Temp Control" : "\tDoesn't Have Temp Control");
        EXPECT_EQ(journal.Count("DoUpdate"), row.cools ? 1u : 0u);
        // Both sides are compared as booleans: the setter must answer 1 exactly when the camera
        // does not cool.
        EXPECT_EQ(cooler.SetCooling(100) == 1, !row.cools);

        ScopedSleepRecorder sleeps;
        if (!row.cools) {
            cooler.Shutdown(true);
            cooler.Shutdown(true);
            // With no worker there is nobody to wait for, so even a repeated Shutdown must not
            // poll.
            EXPECT_TRUE(sleeps.Sleeps().empty());
        }
    }
}

TEST_F(CoolingCore, SensorInfoAnswersTheCountEachEntryAndNothingElse)
{
    auto cooler = Make(Probe{2, 1, 0x10, 0, 10, false});
    struct Row
    {
        const char* name;
        int sensor;
        int result;
        int written;
    };
    auto check = [&](std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // An unlikely start value shows whether a refused call wrote to the output; sensors -1
            // and 3 must leave it alone.
            int value = -12345;
            EXPECT_EQ(cooler->SensorInfo(row.sensor, &value), row.result);
            EXPECT_EQ(value, row.written);
        }
    };
    check({
        {"sensor 0 is the count", 0, 0, 2},
        {"a placeholder: 0 degrees in counts, not yet read", 1, 7, 186},
        {"the second placeholder", 2, 7, 186},
        {"one past the count", 3, 1, -12345},
        {"a negative sensor", -1, 1, -12345},
    });

    // Readings are stored by an index from 0, while SensorInfo counts sensors from 1 because 0
    // asks for the number of sensors. Index 0 therefore shows up as sensor 1, and index 2 is past
    // the end for two sensors.
    cooler->StoreSensorReading(0, 185.0f);
    cooler->StoreSensorReading(1, 0.0f);
    cooler->StoreSensorReading(2, 500.0f);   // no such entry
    check({
        {"185 is stored as -31.76 and reported truncated", 1, 0, -31},
        {"0 is -5999.5, reported -5999", 2, 0, -5999},
        {"still only two", 3, 1, -12345},
    });

    // The placeholder depends on the sensor type: 0 degrees is 186 counts on the 10-bit scale and
    // 745 on the 12-bit one.
    auto twelveBit = Make(Probe{1, 2, 0x10, 0, 10, false});
    int value = 0;
    EXPECT_EQ(twelveBit->SensorInfo(1, &value), 7);
    EXPECT_EQ(value, 745);
    // A reading is converted by the type it names, when the family gives one.
    twelveBit->StoreSensorReading(0, 185.0f, 1);
    EXPECT_EQ(twelveBit->SensorInfo(1, &value), 0);
    EXPECT_EQ(value, -31);
}

TEST_F(CoolingCore, CoolingInfoReportsTheCacheWithItsStatus)
{
    auto cooler = Make(Probe{1, 1, 0x10, 2, 10, false});
    int flags = 0, level = 0, minLevel = 0, maxLevel = 0, setPoint = 0;
    // The status 7 says that no state has been stored yet, but the outputs are filled all the
    // same, with the flags and level range from the probe.
    EXPECT_EQ(cooler->CoolingInfo(&flags, &level, &minLevel, &maxLevel, &setPoint), 7);
    EXPECT_EQ(std::vector<int>({flags, level, minLevel, maxLevel, setPoint}),
              std::vector<int>({0x10, 0, 2, 10, 0}));

    // Flags, level and set point are replaced while the range 2..10 stays. The set point goes
    // through the same conversion as a reading, so 185 comes back as -31.
    cooler->StoreCoolingState(0x08, 5, cooler->SetPointFromSensor(185));
    EXPECT_EQ(cooler->CoolingInfo(&flags, &level, &minLevel, &maxLevel, &setPoint), 0);
    EXPECT_EQ(std::vector<int>({flags, level, minLevel, maxLevel, setPoint}),
              std::vector<int>({0x08, 5, 2, 10, -31}));
    cooler->SetCoolingStatus(3);
    // Null is accepted for all five outputs, which lets a caller ask for the status alone.
    EXPECT_EQ(cooler->CoolingInfo(nullptr, nullptr, nullptr, nullptr, nullptr), 3);
}

TEST_F(CoolingCore, TheGettersNeverWaitForTheIOLock)
{
    auto cooler = Make(Probe{1, 1, 0x10, 0, 10, false});
    // The lock stays with the holder until after the last getter, so a getter that asked for it
    // would block here for good instead of failing a check.
    LockHolder holder(io);
    holder.WaitUntilHeld();
    int value = 0;
    EXPECT_EQ(cooler->SensorInfo(1, &value), 7);
    // One variable serves as all five outputs because only the status matters here.
    EXPECT_EQ(cooler->CoolingInfo(&value, &value, &value, &value, &value), 7);
    EXPECT_FALSE(cooler->HasWindowHeater());
    holder.Release();
}

TEST_F(CoolingCore, WithoutCoolingTheSettersAnswer1AndReachNothing)
{
    // The range 0..10 is there so that power level 5 would be valid: the answer 1 then comes from
    // the missing cooling and not from the range check.
    auto cooler = Make(Probe{0, 0, 0x00, 0, 10, true});
    journal.Clear();
    log.Clear();
    const int locks = io.LockCount();
    EXPECT_EQ(cooler->SetCooling(-1500), 1);
    EXPECT_EQ(cooler->SetCoolingPower(5), 1);
    EXPECT_EQ(cooler->CoolerWarmUp(), 1);
    EXPECT_EQ(log.Lines(), Lines({"** Set Cooling - Does not have Cooling"}));
    EXPECT_EQ(Steps(), Lines({}));
    EXPECT_EQ(io.LockCount(), locks);
}

TEST_F(CoolingCore, EachSetterRunsItsStepUnderTheLockThenOneRefreshAndAnswersTheStep)
{
    // Flags 0x18 describe a cooler with both the regulating and the power bit, and levels from 2
    // to 10 let the rows try both ends of the range.
    auto cooler = Make(Probe{1, 1, 0x18, 2, 10, true});
    struct Row
    {
        const char* name;
        std::function<int()> call;
        int stepResult;
        std::vector<std::string> steps;
    };
    const Row rows[] = {
        {"set point",
         [&] { return cooler->SetCooling(-1500); },
         0,
         {"DoSetCooling -1500", "DoUpdate 0"}},
        {"a failed set still refreshes",
         [&] { return cooler->SetCooling(200); },
         4,
         {"DoSetCooling 200", "DoUpdate 0"}},
        {"power at the minimum",
         [&] { return cooler->SetCoolingPower(2); },
         0,
         {"DoSetCoolingPower 2", "DoUpdate 0"}},
        {"power at the maximum, refused by the family",
         [&] { return cooler->SetCoolingPower(10); },
         3,
         {"DoSetCoolingPower 10", "DoUpdate 0"}},
        {"warm up", [&] { return cooler->CoolerWarmUp(); }, 0, {"DoCoolerWarmUp", "DoUpdate 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        journal.Clear();
        // The recording family returns this value from its step, and the setter must pass it on
        // unchanged, whatever the refresh after it does. The steps also prove the locking, since
        // an unlocked one would carry the suffix from Steps().
        cooler->setResult = row.stepResult;
        EXPECT_EQ(row.call(), row.stepResult);
        EXPECT_EQ(Steps(), row.steps);
    }
    EXPECT_TRUE(io.Balanced());
}

TEST_F(CoolingCore, APowerLevelOutsideTheRangeIsRefusedWithoutTakingTheIOLock)
{
    auto cooler = Make(Probe{1, 1, 0x08, 2, 10, false});
    journal.Clear();
    const int locks = io.LockCount();
    // The limits themselves are allowed, so 11 and 1 are the nearest values outside 2..10. A
    // refused level must not cause a refresh either.
    EXPECT_EQ(cooler->SetCoolingPower(11), 1);
    EXPECT_EQ(cooler->SetCoolingPower(1), 1);
    EXPECT_EQ(cooler->SetCoolingPower(-1), 1);
    EXPECT_EQ(io.LockCount(), locks);
    EXPECT_EQ(Steps(), Lines({}));
}

TEST_F(CoolingCore, TheHeaterStepsRunUnderTheLockWithoutARefreshAndOnlyWithAHeater)
{
    auto heated = Make(Probe{1, 1, 0x10, 0, 10, true});
    journal.Clear();
    EXPECT_TRUE(heated->HasWindowHeater());
    EXPECT_EQ(heated->SetWindowHeaterPower(100), 0);
    int power = 0;
    EXPECT_EQ(heated->GetWindowHeaterPower(&power), 0);
    // 42 is what the recording family reports, so it shows that the output travels through the
    // base unchanged.
    EXPECT_EQ(power, 42);
    heated->heaterResult = 7;
    EXPECT_EQ(heated->SetWindowHeaterPower(5), 7);
    EXPECT_EQ(Steps(),
              Lines({"DoSetWindowHeaterPower 100", "DoGetWindowHeaterPower",
                     "DoSetWindowHeaterPower 5"}));

    auto unheated = Make(Probe{1, 1, 0x10, 0, 10, false});
    journal.Clear();
    power = -1;
    EXPECT_FALSE(unheated->HasWindowHeater());
    EXPECT_EQ(unheated->SetWindowHeaterPower(100), 1);
    EXPECT_EQ(unheated->GetWindowHeaterPower(&power), 1);
    // Without a heater the output keeps its old value; the base does not set it to zero.
    EXPECT_EQ(power, -1);
    EXPECT_EQ(Steps(), Lines({}));
}

TEST_F(CoolingCore, TheSetWordFollowsTheCoolerFlagsFirstMatchFirst)
{
    using Word = RecordingCooler::CoolingWord;
    struct Row
    {
        const char* name;
        int flags;
        int type;
        int minLevel;
        int setPoint;
        Word::Kind kind;
        int word;
    };
    // Count words stay within the sensor's scale, while level and switch words carry 0xFF in the
    // high byte: level 0x1234 keeps only 0x34 and gives 0xFF34, and a switch with minimum 3 goes
    // on as 0xFF00 + 3 + 1 = 0xFF04. A negative count cut to 16 bits would also begin with 0xFF
    // and pass for a level, which is why such a set point is refused rather than sent.
    const Row rows[] = {
        {"no cooler sends nothing", -1, 1, 0, -1500, Word::NoCooler, 0},
        {"a regulator gets counts, 10-bit", 0x10, 1, 0, -1500, Word::Send, 0x008C},
        {"a regulator gets counts, 12-bit", 0x10, 2, 0, -1500, Word::Send, 0x022E},
        {"0x10 wins over 0x08", 0x18, 1, 0, -1500, Word::Send, 0x008C},
        {"a power cooler takes the low byte as a level", 0x08, 1, 0, 0x1234, Word::Send, 0xFF34},
        {"a switch goes on one above the minimum", 0x04, 1, 3, 1, Word::Send, 0xFF04},
        {"a switch goes off", 0x04, 1, 3, 0, Word::Send, 0xFF00},
        {"none of the three bits", 0x02, 1, 0, 100, Word::NoMode, 0},
        {"the lowest set point still on the scale", 0x10, 1, 0, -6048, Word::Send, 0x0000},
        {"one below would be a power word", 0x10, 1, 0, -6049, Word::Unreachable, 0},
        {"above the 10-bit scale", 0x10, 1, 0, 27100, Word::Unreachable, 0},
        {"the top of the 12-bit scale", 0x10, 2, 0, 27000, Word::Send, 4095},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Flags, type and lowest level come from the probe at construction, so each row needs a
        // cooler of its own.
        auto cooler = Make(Probe{1, row.type, row.flags, row.minLevel, 10, false});
        const Word word = cooler->SetPointWord(row.setPoint);
        EXPECT_EQ(word.kind, row.kind);
        // For the other kinds nothing is to be sent, so the word is not compared.
        if (row.kind == Word::Send) {
            EXPECT_EQ(word.word, row.word);
        }
    }
}

// --- The worker, one pass at a time ---

TEST_F(CoolingCore, APassRefreshesInMode1AndAnswersSuspendAndResumeWithoutDeviceCalls)
{
    auto cooler = Make(Probe{1, 1, 0x10, 0, 10, false});
    journal.Clear();
    cooler->ThreadPass();
    EXPECT_EQ(Steps(), Lines({"DoUpdate 0"}));

    // The "thread" answers at the first poll: Suspend returns after one 100 ms poll.
    {
        // The callback runs in place of the sleep, inside Suspend's own poll. The pass it makes
        // turns the request 2 into the answer 3, and the next look at the mode ends the wait.
        ScopedSleepRecorder sleeps([&](int) { cooler->ThreadPass(); });
        cooler->Suspend();
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>({100}));
    }
    journal.Clear();
    cooler->ThreadPass();
    cooler->ThreadPass();
    EXPECT_EQ(Steps(), Lines({}));   // suspended: mode 3 touches nothing
    {
        ScopedSleepRecorder sleeps([&](int) { cooler->ThreadPass(); });
        cooler->Resume();
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>({100}));
    }
    EXPECT_EQ(Steps(), Lines({}));   // the pass that answered 4 -> 1 did not refresh
    cooler->ThreadPass();
    EXPECT_EQ(Steps(), Lines({"DoUpdate 0"}));
}

TEST_F(CoolingCore, SuspendAndResumePollFiftyTimesForASilentThreadAndNotAtAllBeforeAStart)
{
    auto cooler = Make(Probe{1, 1, 0x10, 0, 10, false});
    // The worker is stopped, so no pass answers: each call gives up after 50 polls of 100 ms, five
    // seconds in real time. Resume is tried while the earlier suspend request is still unanswered.
    for (auto call : {&RecordingCooler::Suspend, &RecordingCooler::Resume}) {
        ScopedSleepRecorder sleeps;
        ((*cooler).*call)();
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(50, 100));
    }

    // Nothing to cool means no worker was ever started, and a request to it returns without a
    // single poll.
    auto idle = Make(Probe{0, 0, 0, 0, 0, false});
    ScopedSleepRecorder sleeps;
    idle->Suspend();
    idle->Resume();
    EXPECT_TRUE(sleeps.Sleeps().empty());
}

namespace {

// An I/O lock that tells when a thread asks for it.
class WatchedIO : public FakeCameraIO
{
public:
    // The attempt is counted before the real lock is requested. Counted afterwards, it would stay
    // invisible for as long as another thread holds the lock, which is just the moment the test
    // waits for.
    void Lock() override
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ++attempts_;
        }
        asked_.notify_all();
        FakeCameraIO::Lock();
    }
    // Returns false on a timeout. The predicate is checked before waiting, so an attempt made
    // earlier is not missed.
    bool WaitForAttempts(int n, int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return asked_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                               [&] { return attempts_ >= n; });
    }
    int Attempts()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return attempts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable asked_;
    int attempts_ = 0;
};

// The join's once-a-second report, caught: proof that a destructor waits in the join.
struct JoinReports
{
    // Runs on the thread that is waiting in the join. Only the first 17 characters are compared,
    // the length of TempControlThread, so a longer label with that beginning also counts.
    static void Hook(const char* label, int)
    {
        if (std::strncmp(label, "TempControlThread", 17) != 0)
            return;
        {
            std::lock_guard<std::mutex> hold(mutex);
            reported = true;
        }
        seen.notify_all();
    }
    // Needed before a wait, because the state is static and would keep a report from an earlier
    // use.
    static void Reset()
    {
        std::lock_guard<std::mutex> hold(mutex);
        reported = false;
    }
    static bool Wait(int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return seen.wait_for(hold, std::chrono::milliseconds(timeoutMs), [] { return reported; });
    }
    static inline std::mutex mutex;
    static inline std::condition_variable seen;
    static inline bool reported = false;
};

}   // namespace

TEST(CoolingLifetime, DestroyingTheControlWhileItsWorkerWaitsForTheLockEndsOnlyAfterThatPass)
{
    WatchedIO io;
    CallJournal journal{&io};
    auto cooler = std::make_unique<RecordingCooler>(&io, &journal, Probe{});
    ASSERT_EQ(journal.Count("DoUpdate"), 1u);

    LockHolder holder(io);
    holder.WaitUntilHeld();
    // Read once the holder has the lock, so the holder's own request is already included and one
    // more can only be the worker's.
    const int asked = io.Attempts();
    // The worker's first pass comes about a second after the start and blocks on the lock.
    ASSERT_TRUE(io.WaitForAttempts(asked + 1, 30000));

    JoinReports::Reset();
    // The hook is shared by all workers, so the previous one is kept and put back once the
    // destroyer has finished.
    const VexaWorker::WaitLogHook previous = VexaWorker::SetWaitLogHook(&JoinReports::Hook);
    std::atomic<bool> destroyed{false};
    // Destruction runs on a thread of its own because it blocks in the join; on this thread the
    // lock could then never be released.
    std::thread destroyer([&] {
        cooler.reset();
        destroyed = true;
    });
    const bool waiting = JoinReports::Wait(30000);
    EXPECT_TRUE(waiting);
    // The lock is still held here, so the worker cannot have finished its pass and the destructor
    // must still be waiting.
    EXPECT_FALSE(destroyed.load());

    holder.Release();
    destroyer.join();
    VexaWorker::SetWaitLogHook(previous);
    EXPECT_TRUE(destroyed.load());
    // The blocked pass ran on the living object, then the thread ended.
    EXPECT_EQ(journal.Count("DoUpdate"), 2u);
    EXPECT_TRUE(io.Balanced());
}
