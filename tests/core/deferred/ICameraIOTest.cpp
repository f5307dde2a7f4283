/*
 * Tests the static executors of ICameraIO, which take a camera's lock, invoke a deferred call,
 * swallow and report what it throws, and delete the call on request. Probe calls write into a
 * Trace what they saw of the lock when invoked and when deleted, and FakeCameraIO counts lock
 * operations, so each test can compare both sides. A table runs the blocking executors through
 * returning and throwing calls. Separate tests cover null arguments, nested exchanges, a real
 * VexaLock, and the timed TryPerformAction, mostly with a fake clock and recorded sleeps.
 */
#include "core/deferred/ICameraIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/deferred/Action.h"
#include "core/deferred/Task.h"
#include "core/deferred/Task1.h"
#include "core/threading/VexaLock.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformSleep.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/LockHolder.h"

using VexaCore::IAction;
using VexaCore::ICameraIO;
using VexaCore::ITask;
using VexaCore::VexaLock;
using VexaTest::ErrorReportProbe;
using VexaTest::FakeCameraIO;
using VexaTest::LockHolder;

namespace {

// ThrowsInt is separate from ThrowsStd because an int is not a std::exception, so only a catch-all
// handler stops it.
enum class Outcome { Returns, ThrowsStd, ThrowsInt };

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Returns: return "returns";
    case Outcome::ThrowsStd: return "throws std::runtime_error";
    case Outcome::ThrowsInt: return "throws int";
    }
    return "?";
}

// What a deferred call saw of the lock while it ran and when it was deleted.
struct Trace
{
    int invoked = 0;
    bool invokedUnderLock = false;
    int deleted = 0;
    bool deletedUnderLock = false;
};

// One deferred call of either kind that returns value or throws, tracing the lock.
template <class Base, class R>
class ProbeCall : public Base
{
public:
    // The call keeps references to io and trace, and its destructor uses both, so they must
    // outlive it.
    ProbeCall(FakeCameraIO& io, Trace& trace, Outcome outcome, R value)
        : io_(io), trace_(trace), outcome_(outcome), value_(value)
    {
    }
    ~ProbeCall() override
    {
        // The trace lives outside the call, so the deletion can still be examined once the call is
        // gone.
        trace_.deleted++;
        trace_.deletedUnderLock = io_.HeldByCurrentThread();
    }

    R Invoke() override
    {
        // Both marks are made before any throw, so a throwing call also counts as invoked.
        trace_.invoked++;
        trace_.invokedUnderLock = io_.HeldByCurrentThread();
        if (outcome_ == Outcome::ThrowsStd)
            throw std::runtime_error("device went away");
        if (outcome_ == Outcome::ThrowsInt)
            throw 7;
        return value_;
    }

private:
    FakeCameraIO& io_;
    Trace& trace_;
    Outcome outcome_;
    R value_;
};

// ProbeCall for actions, which have no value to return.
class ProbeAction : public IAction
{
public:
    // The inner call does the tracing, and its value 0 is discarded. Being a member, it is
    // destroyed together with the action, so deleting one action counts as one deletion.
    ProbeAction(FakeCameraIO& io, Trace& trace, Outcome outcome) : call_(io, trace, outcome, 0) {}
    void Invoke() override { call_.Invoke(); }

private:
    ProbeCall<ITask<int>, int> call_;
};

enum class Executor { Action, TaskBool, TaskInt, TaskFloat };

const char* ExecutorName(Executor executor)
{
    switch (executor) {
    case Executor::Action: return "PerformAction";
    case Executor::TaskBool: return "PerformTask<bool>";
    case Executor::TaskInt: return "PerformTask<int>";
    case Executor::TaskFloat: return "PerformTask<float>";
    }
    return "?";
}

struct Row
{
    Executor executor;
    Outcome outcome;
    // Passed on to the executor, except for the float task, whose executor is called without such
    // a flag.
    bool deleteAfter;
};

struct RowResult
{
    double value;          // the executor's result (0 for an action)
    int deletedByExecutor;
};

// Runs one call through the row's executor. A call the executor kept is deleted here, after its
// deletions were counted.
template <class Call, class Run>
RowResult RunAndTidy(Call* call, Trace& trace, Run run)
{
    double value = run(call);
    // Read before the tidy-up below, because that deletion would raise the same counter.
    int deleted = trace.deleted;
    // The trace decides, not the row's flag: if an executor wrongly kept or deleted the call, this
    // neither leaks it nor deletes it twice. It needs a trace that starts at zero.
    if (deleted == 0)
        delete call;
    return {value, deleted};
}

// Turns the different result types into one double so that the rows can share their checks; a bool
// becomes 1 or 0.
RowResult RunRow(const Row& row, FakeCameraIO& io, Trace& trace)
{
    switch (row.executor) {
    case Executor::Action:
        return RunAndTidy(new ProbeAction(io, trace, row.outcome), trace, [&](IAction* call) {
            ICameraIO::PerformAction(&io, call, row.deleteAfter);
            return 0.0;
        });
    case Executor::TaskBool:
        return RunAndTidy(new ProbeCall<ITask<bool>, bool>(io, trace, row.outcome, true), trace,
                          [&](ITask<bool>* call) { return ICameraIO::PerformTask(&io, call, row.deleteAfter) ? 1.0 : 0.0; });
    case Executor::TaskInt:
        return RunAndTidy(new ProbeCall<ITask<int>, int>(io, trace, row.outcome, 41), trace,
                          [&](ITask<int>* call) { return double(ICameraIO::PerformTask(&io, call, row.deleteAfter)); });
    case Executor::TaskFloat:
        return RunAndTidy(new ProbeCall<ITask<float>, float>(io, trace, row.outcome, 2.5f), trace,
                          [&](ITask<float>* call) { return double(ICameraIO::PerformTask(&io, call)); });
    }
    // Reached by no enumerator; -1 matches none of the expected values.
    return {-1, -1};
}

double ExpectedValue(Executor executor)
{
    switch (executor) {
    case Executor::Action: return 0;
    case Executor::TaskBool: return 1;
    case Executor::TaskInt: return 41;
    case Executor::TaskFloat: return 2.5;
    }
    return -1;
}

// Whatever the outcome, the lock is taken and given back once. A throw gives the result 0 and one
// report, and deletion on request happens in that case too.
TEST(ICameraIOExecutors, KeepTheContractForEveryOutcome)
{
    std::vector<Row> rows;
    for (Executor executor : {Executor::Action, Executor::TaskBool, Executor::TaskInt, Executor::TaskFloat}) {
        for (Outcome outcome : {Outcome::Returns, Outcome::ThrowsStd, Outcome::ThrowsInt}) {
            rows.push_back({executor, outcome, false});
            if (executor != Executor::TaskFloat)   // the float task is never deleted
                rows.push_back({executor, outcome, true});
        }
    }
    // Four executors with three outcomes give 12 kept rows, and the three that can delete add 9,
    // which makes 21. The check guards against a loop that silently skips cases.
    ASSERT_EQ(rows.size(), 21u);

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(ExecutorName(row.executor)) + ", " + OutcomeName(row.outcome) +
                     (row.deleteAfter ? ", deleteAfter" : ", kept"));
        // Probe, lock and trace are new for each row, so the counts below start from zero.
        ErrorReportProbe reports;
        FakeCameraIO io;
        Trace trace;

        RowResult result = RunRow(row, io, trace);

        bool throws = row.outcome != Outcome::Returns;
        EXPECT_EQ(result.value, throws ? 0.0 : ExpectedValue(row.executor));
        EXPECT_EQ(trace.invoked, 1);
        EXPECT_TRUE(trace.invokedUnderLock);
        EXPECT_EQ(io.LockCount(), 1);
        EXPECT_EQ(io.UnlockCount(), 1);
        EXPECT_TRUE(io.Balanced());
        // Asked from another thread because the owner can take this lock again, so its own try
        // would not reveal a lock left held.
        EXPECT_TRUE(io.IsFreeForAnotherThread());
        EXPECT_EQ(result.deletedByExecutor, row.deleteAfter ? 1 : 0);
        // Checked only for calls the executor deleted; a kept one is deleted by RunAndTidy after
        // the lock was released.
        if (row.deleteAfter) {
            EXPECT_TRUE(trace.deletedUnderLock);
        }

        const char* label = row.executor == Executor::Action ? "Perform Action" : "Perform Task";
        EXPECT_EQ(reports.Count(label), throws ? 1 : 0);
        // Together with the count for the label, this shows that no report appeared under another
        // name.
        EXPECT_EQ(reports.Total(), throws ? 1 : 0);
    }
}

// A null call or a null io means nothing runs and the result is zero. Ownership still passes with
// the delete flag, so a call handed over with a null io must be deleted, or it would leak.
TEST(ICameraIOExecutors, NullPartsRunNothingLockNothingAndStillDeleteWhatWasHandedOver)
{
    FakeCameraIO io;
    Trace trace;
    ICameraIO::PerformAction(&io, nullptr, true);
    // The cast picks the overload, as a bare nullptr would fit several task types.
    EXPECT_FALSE(ICameraIO::PerformTask(&io, static_cast<ITask<bool>*>(nullptr), true));
    EXPECT_EQ(ICameraIO::PerformTask(&io, static_cast<ITask<int>*>(nullptr), true), 0);
    EXPECT_EQ(ICameraIO::PerformTask(&io, static_cast<ITask<float>*>(nullptr)), 0.0f);
    EXPECT_FALSE(ICameraIO::TryPerformAction(&io, nullptr, 100));
    EXPECT_EQ(io.LockCount() + io.TryLockCount(), 0);

    ICameraIO::PerformAction(nullptr, new ProbeAction(io, trace, Outcome::Returns), true);
    EXPECT_EQ(ICameraIO::PerformTask(nullptr, new ProbeCall<ITask<int>, int>(io, trace, Outcome::Returns, 3), true), 0);
    EXPECT_FALSE(ICameraIO::PerformTask(nullptr, new ProbeCall<ITask<bool>, bool>(io, trace, Outcome::Returns, true), true));
    // This task and the action below live on the stack, which works only because their executors
    // do not delete what they are given.
    ProbeCall<ITask<float>, float> kept(io, trace, Outcome::Returns, 1.0f);
    EXPECT_EQ(ICameraIO::PerformTask(nullptr, &kept), 0.0f);
    ProbeAction keptAction(io, trace, Outcome::Returns);
    EXPECT_FALSE(ICameraIO::TryPerformAction(nullptr, &keptAction, 100));
    EXPECT_EQ(trace.invoked, 0);
    // The action, the int task and the bool task were handed over. The two stack objects are still
    // in scope and not counted yet.
    EXPECT_EQ(trace.deleted, 3);
}

// A part whose exchange runs another executor-wrapped exchange of the same camera.
class NestingPart
{
public:
    // Both arguments are the same camera: the interface goes to the executor, and the fake tells
    // how deep the lock is held.
    explicit NestingPart(ICameraIO* io, FakeCameraIO& fake) : io_(io), fake_(fake) {}

    void DoOuter()
    {
        outerDepth = fake_.Depth();
        // Runs while the outer exchange still holds the lock, so a lock that its owner cannot take
        // again would hang here.
        inner = ICameraIO::PerformTask(io_, new VexaCore::Task<NestingPart, int>(this, &NestingPart::DoInner), true);
    }
    int DoInner()
    {
        innerDepth = fake_.Depth();
        return 5;
    }

    int outerDepth = 0;
    int innerDepth = 0;
    int inner = 0;

private:
    ICameraIO* io_;
    FakeCameraIO& fake_;
};

TEST(ICameraIOExecutors, AnExchangeMayRunAnotherOnTheSameLock)
{
    FakeCameraIO io;
    NestingPart part(&io, io);
    ICameraIO::PerformAction(&io, new VexaCore::Action<NestingPart>(&part, &NestingPart::DoOuter), true);
    EXPECT_EQ(part.inner, 5);
    EXPECT_EQ(part.outerDepth, 1);
    EXPECT_EQ(part.innerDepth, 2);
    // The inner exchange locks again for itself and does not rely on the outer one, hence two
    // locks, two unlocks and a depth of 2 inside.
    EXPECT_EQ(io.LockCount(), 2);
    EXPECT_EQ(io.UnlockCount(), 2);
    EXPECT_TRUE(io.Balanced());
    EXPECT_TRUE(io.IsFreeForAnotherThread());
}

// A camera's own VexaLock is its I/O lock: held for the exchange, free again afterwards.
bool AnotherThreadCanTake(VexaLock& lock)
{
    bool taken = false;
    std::thread other([&] {
        taken = lock.TryLock();
        // The unlock happens on the thread that took the lock, and only if the try succeeded.
        if (taken)
            lock.Unlock();
    });
    // After the join, taken can be read without a race.
    other.join();
    return taken;
}

TEST(ICameraIOExecutors, RunOnAVexaLockAndLeaveItFree)
{
    struct Part
    {
        VexaLock* lock;
        // True when the other thread is refused, which means the lock is held during the exchange.
        bool DoExchange() { return !AnotherThreadCanTake(*lock); }
    };
    VexaLock lock;
    Part part{&lock};
    EXPECT_TRUE(ICameraIO::PerformTask(&lock, new VexaCore::Task<Part, bool>(&part, &Part::DoExchange), true));
    EXPECT_TRUE(AnotherThreadCanTake(lock));
}

// The counter advances 0.6 ms at every read, so each failed try costs 0.6 ms.
class SteppingCounter
{
public:
    // The reads return 0, 600000, 1200000 nanoseconds and so on, so time depends only on how often
    // the code looks at the clock.
    SteppingCounter() : override_([this] { return reads_++ * 600000LL; }) {}
    int Reads() const { return static_cast<int>(reads_); }

private:
    // Declared before the override, whose lambda uses it: it is ready when the override is
    // installed and still there when the override is removed.
    int64_t reads_ = 0;
    VexaCore::Platform::ScopedCounterOverride override_;
};

TEST(ICameraIOTryPerformAction, GivesUpAtTheFirstCheckPastTheBudget)
{
    struct Case
    {
        int budgetMs;
        int attempts;
    };
    // Elapsed time is truncated to whole milliseconds and must exceed the budget strictly.
    const Case cases[] = {{-1, 1}, {0, 2}, {1, 4}, {2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budgetMs));
        SteppingCounter counter;
        VexaCore::Platform::ScopedSleepRecorder sleeps;
        FakeCameraIO io;
        // With -1 the tries keep failing, so only the budget can end the loop.
        io.FailTryLock(-1);
        Trace trace;
        ProbeAction action(io, trace, Outcome::Returns);

        EXPECT_FALSE(ICameraIO::TryPerformAction(&io, &action, c.budgetMs));
        EXPECT_EQ(io.TryLockCount(), c.attempts);
        EXPECT_EQ(io.FailedTryLockCount(), c.attempts);
        // One sleep of 1 ms lies between two tries and none follows the last, so four tries give
        // three sleeps.
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(static_cast<size_t>(c.attempts - 1), 1));
        EXPECT_EQ(trace.invoked, 0);
        EXPECT_EQ(io.LockCount(), 0);
        EXPECT_TRUE(io.Balanced());
    }
}

TEST(ICameraIOTryPerformAction, RunsOnceTheLockComesFreeAndNeverDeletes)
{
    SteppingCounter counter;
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    FakeCameraIO io;
    // Two tries fail and the third succeeds after about 1.2 ms on the fake clock, far inside the
    // budget of 100.
    io.FailTryLock(2);
    Trace trace;
    {
        ProbeAction action(io, trace, Outcome::Returns);
        EXPECT_TRUE(ICameraIO::TryPerformAction(&io, &action, 100));
        // Has to be checked inside the block, since leaving it destroys the action and raises the
        // counter.
        EXPECT_EQ(trace.deleted, 0);
    }
    EXPECT_EQ(io.TryLockCount(), 3);
    EXPECT_EQ(io.FailedTryLockCount(), 2);
    EXPECT_EQ(sleeps.Sleeps(), (std::vector<int>{1, 1}));
    EXPECT_EQ(trace.invoked, 1);
    EXPECT_TRUE(trace.invokedUnderLock);
    EXPECT_TRUE(io.Balanced());
    EXPECT_TRUE(io.IsFreeForAnotherThread());
}

// The return value tells whether the action ran, not whether it succeeded. Budget 0 is enough
// because the lock is free and the first try gets it.
TEST(ICameraIOTryPerformAction, AThrowingActionStillCountsAsRun)
{
    ErrorReportProbe reports;
    FakeCameraIO io;
    Trace trace;
    ProbeAction action(io, trace, Outcome::ThrowsStd);
    EXPECT_TRUE(ICameraIO::TryPerformAction(&io, &action, 0));
    EXPECT_EQ(trace.invoked, 1);
    EXPECT_EQ(trace.deleted, 0);
    // The timed executor reports under its own label, different from that of PerformAction.
    EXPECT_EQ(reports.Count("Perform Action - Time Out"), 1);
    EXPECT_EQ(reports.Total(), 1);
    EXPECT_TRUE(io.Balanced());
    EXPECT_TRUE(io.IsFreeForAnotherThread());
}

TEST(ICameraIOTryPerformAction, GivesWayToAnotherThreadThatHoldsTheLock)
{
    FakeCameraIO io;
    LockHolder holder(io);
    // Without this wait the action could take the lock before the other thread does, and run.
    holder.WaitUntilHeld();
    Trace trace;
    ProbeAction action(io, trace, Outcome::Returns);

    // Real clock and real sleeps are used here, unlike in the stepped tests, so the checks below
    // are lower bounds and not exact counts.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ICameraIO::TryPerformAction(&io, &action, 10));
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Released before the checks; the waiting is over and the holder is not needed any more.
    holder.Release();

    // Giving up takes more than 10 whole milliseconds, so the measured time cannot be shorter than
    // the budget.
    EXPECT_GE(elapsed, std::chrono::milliseconds(10));
    EXPECT_EQ(trace.invoked, 0);
    EXPECT_GT(io.FailedTryLockCount(), 1);
    EXPECT_TRUE(io.Balanced());
}

} // namespace
