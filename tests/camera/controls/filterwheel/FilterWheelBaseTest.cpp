/*
 * Checks the threaded filter wheel base class through a recording subclass whose hardware calls go
 * to a journal instead of a camera. The journal knows the fake I/O object, so each entry also
 * tells whether the lock was held. The fixture stops the worker right after construction and tests
 * call `ThreadPass` themselves, which makes the suspend and resume handshake repeatable. A last
 * test covers the stand-alone test camera wheel, which has no hardware calls to record.
 */
#include "camera/controls/filterwheel/FilterWheelBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/controls/filterwheel/FilterWheelTestCamera.h"
#include "platform/PlatformSleep.h"
#include "support/camera/RecordingControls.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/LockHolder.h"

using namespace VexaCore;
using namespace VexaTest;
using Platform::ScopedSleepRecorder;
using StepList = std::vector<std::string>;

namespace {

// The threaded wheel with a recording family, its worker stopped right after construction.
class WheelBase : public testing::Test
{
protected:
    RecordingWheel& Make(const RecordingWheel::Status& status)
    {
        wheel = std::make_unique<RecordingWheel>(&io, &journal, status);
        wheel->StopAndJoin();
        return *wheel;
    }
    StepList Steps() const
    {
        // A step is the call's name, its integer arguments and, if the I/O lock was not held, the
        // word "unlocked", for example "DoFilterWheelMove 4".
        StepList steps;
        for (const JournalEntry& entry : journal.Entries()) {
            std::string step = entry.op;
            for (int64_t value : entry.ints)
                step += " " + std::to_string(value);
            steps.push_back(step + (entry.ioHeld ? "" : " unlocked"));
        }
        return steps;
    }
    std::vector<int> Info()
    {
        // The outputs start at -9, a value no test uses as a status, so a field that was not
        // written shows up in the comparison.
        int positions = -9, moving = -9, current = -9, target = -9;
        const int status = wheel->FilterWheelInfo(&positions, &moving, &current, &target);
        return {status, positions, moving, current, target};
    }

    // Members are destroyed in reverse order, so the wheel goes before the journal and the I/O
    // object it points to.
    FakeCameraIO io;
    CallJournal journal{&io};
    std::unique_ptr<RecordingWheel> wheel;
};

}   // namespace

TEST_F(WheelBase, StartingStoresTheFirstStatusRefreshesUnderTheLockAndStartsTheWorker)
{
    // Built directly and not through `Make`, which would already have stopped the worker that the
    // next line looks for.
    RecordingWheel running(&io, &journal, {7, 1, 2, 3});
    EXPECT_TRUE(running.WorkerRunning());
    EXPECT_EQ(Steps(), StepList({"DoUpdateFilterWheelInfo"}));
    EXPECT_TRUE(running.HasFilterWheel());
    int positions = 0, moving = 0, current = 0, target = 0;
    EXPECT_EQ(running.FilterWheelInfo(&positions, &moving, &current, &target), 0);
    EXPECT_EQ(std::vector<int>({positions, moving, current, target}),
              std::vector<int>({7, 1, 2, 3}));
    EXPECT_EQ(running.GetWheelDelayedGoTo(), -1);
    running.SetWheelDelayedGoTo(4);
    EXPECT_EQ(running.GetWheelDelayedGoTo(), 4);
    running.StopAndJoin();
    EXPECT_FALSE(running.WorkerRunning());
}

TEST_F(WheelBase, AMoveOutsideThePositionsAnswers7WithoutTrafficAndNoMoveIsFollowedByARefresh)
{
    Make({5, 0, 0, 0});
    struct Row
    {
        const char* name;
        int position;
        bool accepted;
        int result;
        StepList steps;
    };
    // With 5 positions the valid range is 0 to 4. Outside it the move is refused before the lock
    // is taken, so the lock count stays the same; a move that reaches the wheel takes the lock
    // once. The caller gets 7 in both kinds of refusal.
    const Row rows[] = {
        {"below the first", -1, true, 7, {}},
        {"one past the last", 5, true, 7, {}},
        {"the first", 0, true, 0, {"DoFilterWheelMove 0"}},
        {"the last", 4, true, 0, {"DoFilterWheelMove 4"}},
        {"refused by the wheel", 2, false, 7, {"DoFilterWheelMove 2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        journal.Clear();
        const int locks = io.LockCount();
        wheel->moveResult = row.accepted;
        EXPECT_EQ(wheel->FilterWheelMove(row.position), row.result);
        EXPECT_EQ(Steps(), row.steps);
        EXPECT_EQ(io.LockCount() - locks, row.steps.empty() ? 0 : 1);
    }
}

TEST_F(WheelBase, FilterWheelInfoNeverWaitsForTheIOLock)
{
    Make({5, 1, 2, 3});
    LockHolder holder(io);
    holder.WaitUntilHeld();
    // The lock is released only after these reads, so a read that needed it would hang here.
    EXPECT_EQ(Info(), std::vector<int>({0, 5, 1, 2, 3}));
    EXPECT_TRUE(wheel->IsMoving());
    holder.Release();
}

TEST_F(WheelBase, APassRefreshesThenSleeps100AndASuspendedWheelIsLeftAlone)
{
    Make({5, 0, 0, 0});
    journal.Clear();
    {
        ScopedSleepRecorder sleeps;
        wheel->status = {5, 1, 0, 3};
        wheel->ThreadPass();
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>({100}));
    }
    EXPECT_EQ(Steps(), StepList({"DoUpdateFilterWheelInfo"}));
    EXPECT_EQ(Info(), std::vector<int>({0, 5, 1, 0, 3}));
    {
        // The callback runs inside the sleep of `Suspend` and plays the worker: its pass
        // acknowledges the request, so one poll of 100 ms is enough.
        ScopedSleepRecorder sleeps([&](int) { wheel->ThreadPass(); });
        wheel->Suspend();   // answered at the first poll
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>({100}));
    }
    journal.Clear();
    {
        ScopedSleepRecorder sleeps;
        wheel->ThreadPass();
        EXPECT_TRUE(sleeps.Sleeps().empty());
        // This recorder has no callback, so no pass acknowledges the request. `Resume` gives up
        // after 50 polls of 100 ms, five seconds, and leaves the request pending for the next
        // pass.
        wheel->Resume();   // nobody answers: 50 polls
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(50, 100));
        // This pass only completes the pending resume.
        wheel->ThreadPass();   // 4 -> 1, no refresh yet
    }
    EXPECT_EQ(Steps(), StepList({}));
}

TEST(FilterWheelTestCamera, AnswersNotImplementedAndKeepsOnlyItsFlag)
{
    FilterWheelTestCamera wheel(true);
    EXPECT_TRUE(wheel.HasFilterWheel());
    int positions = -1;
    EXPECT_EQ(wheel.FilterWheelInfo(&positions, nullptr, nullptr, nullptr), 3);
    // A call that is not implemented leaves its outputs untouched.
    EXPECT_EQ(positions, -1);
    EXPECT_EQ(wheel.FilterWheelMove(1), 3);
    wheel.SetWheelDelayedGoTo(2);
    // The 2 was not stored: the getter answers with the same code 3 as the other calls.
    EXPECT_EQ(wheel.GetWheelDelayedGoTo(), 3);
    wheel.Suspend();
    wheel.Resume();
    wheel.StartUpdating();
    wheel.Shutdown(true);
    wheel.WaitForShutdown();
    FilterWheelTestCamera copy(wheel);
    // The copy has a flag of its own, so changing it leaves the source as it was.
    copy.SetHasFilterWheel(false);
    EXPECT_FALSE(copy.HasFilterWheel());
    EXPECT_TRUE(wheel.HasFilterWheel());
}
