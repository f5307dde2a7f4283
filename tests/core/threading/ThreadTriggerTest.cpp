#include "core/threading/ThreadTrigger.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using VexaCore::ThreadTrigger;

namespace {

// Waits for `count` wake-ups of `trigger` on another thread; answers how many arrived before the
// trigger stayed quiet (TimedWait(0) after the signals are in place never blocks).
int PendingWakeUps(ThreadTrigger& trigger, int maxProbe)
{
    int woken = 0;
    for (int i = 0; i < maxProbe; ++i)
        if (trigger.TimedWait(0))
            ++woken;
    return woken;
}

struct TriggerCase
{
    const char* name;
    int setsBeforeWait;
    int expectedWakeUps;
};

class AutoResetCases : public ::testing::TestWithParam<TriggerCase>
{
};

TEST_P(AutoResetCases, PendingSignalsCollapseIntoOne)
{
    ThreadTrigger trigger;
    trigger.Open("ExposureThread test (1)");
    for (int i = 0; i < GetParam().setsBeforeWait; ++i)
        trigger.Set();
    EXPECT_EQ(PendingWakeUps(trigger, 3), GetParam().expectedWakeUps);
}

INSTANTIATE_TEST_SUITE_P(ThreadTrigger, AutoResetCases,
                         ::testing::Values(TriggerCase{"NoSet", 0, 0}, TriggerCase{"OneSet", 1, 1},
                                           TriggerCase{"TwoSets", 2, 1},
                                           TriggerCase{"FiveSets", 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadTrigger, SetBeforeWaitReleasesExactlyOneLaterWaitOfEachKind)
{
    ThreadTrigger trigger;
    trigger.Open("t");
    trigger.Set();
    trigger.WaitForever();            // returns at once: the signal was pending
    EXPECT_FALSE(trigger.TimedWait(0));
    trigger.Set();
    trigger.WaitFor(-1);              // likewise for the unbounded timed form
    EXPECT_FALSE(trigger.TimedWait(0));
}

TEST(ThreadTrigger, WaitForZeroReturnsAtOnceWithoutSignal)
{
    ThreadTrigger trigger;
    trigger.Open("t");
    trigger.WaitFor(0);
    EXPECT_FALSE(trigger.TimedWait(0));
}

TEST(ThreadTrigger, UnboundedWaitIsReleasedBySetFromAnotherThread)
{
    ThreadTrigger trigger;
    trigger.Open("t");
    std::promise<void> waiting;
    auto done = std::async(std::launch::async, [&] {
        waiting.set_value();
        trigger.WaitFor(-1);
    });
    waiting.get_future().wait();
    trigger.Set();   // whether the waiter is already blocked or not, the signal releases it
    done.get();
    EXPECT_FALSE(trigger.TimedWait(0));
}

TEST(ThreadTrigger, SameNameGivesIndependentEvents)
{
    ThreadTrigger first;
    ThreadTrigger second;
    first.Open("SmartHandler 1");
    second.Open("SmartHandler 1");
    first.Set();
    EXPECT_FALSE(second.TimedWait(0));
    EXPECT_TRUE(first.TimedWait(0));
}

TEST(ThreadTrigger, SecondOpenKeepsTheFirstEventAndItsPendingSignal)
{
    ThreadTrigger trigger;
    trigger.Open("a");
    trigger.Set();
    trigger.Open("b");
    EXPECT_TRUE(trigger.TimedWait(0));
}

TEST(ThreadTrigger, UnopenedTriggerNeverBlocks)
{
    ThreadTrigger trigger;
    trigger.Set();
    trigger.WaitForever();
    trigger.WaitFor(-1);
    trigger.WaitFor(1000000);
    EXPECT_TRUE(trigger.TimedWait(-1));
    EXPECT_FALSE(trigger.IsOpen());
}

TEST(ThreadTrigger, CopiesShareOneEventAndClosingOneLeavesTheOtherWorking)
{
    ThreadTrigger original;
    original.Open("t");
    ThreadTrigger copy = original;
    copy.Set();
    EXPECT_TRUE(original.TimedWait(0));

    ThreadTrigger assigned;
    assigned = original;
    original.Close();
    EXPECT_FALSE(original.IsOpen());
    assigned.Set();
    EXPECT_TRUE(copy.TimedWait(0));
}

} // namespace
