#include "core/threading/ThreadTrigger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/common/Eventually.h"

using VexaCore::ThreadTrigger;
using VexaTest::Eventually;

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
    int waiters;   // threads blocked on the trigger before the Sets
    int sets;   // back to back, from one thread
    int released;   // waiters that wake
    int pending;   // signals left for the next wait (never more than one)
};

void PrintTo(const TriggerCase& c, std::ostream* os)
{
    *os << c.waiters << " waiting, " << c.sets << " sets";
}

class AutoResetCases : public ::testing::TestWithParam<TriggerCase>
{
};

TEST_P(AutoResetCases, EachSetReleasesOneWaiterAndTheRestCollapseIntoOnePendingSignal)
{
    const TriggerCase& c = GetParam();
    ThreadTrigger trigger;
    trigger.Open("ExposureThread test (1)");
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < c.waiters; ++i)
        waiters.emplace_back([&] {
            trigger.WaitForever();
            woken.fetch_add(1);
        });
    ASSERT_TRUE(Eventually([&] { return trigger.Waiters() == c.waiters; }));

    for (int i = 0; i < c.sets; ++i)
        trigger.Set();
    EXPECT_TRUE(Eventually([&] { return woken.load() == c.released; }));
    // Those not released are still blocked: the event counts them, and no release is on its way.
    EXPECT_EQ(trigger.Waiters(), c.waiters - c.released);
    EXPECT_EQ(woken.load(), c.released);
    EXPECT_EQ(PendingWakeUps(trigger, 3), c.pending);

    // Release the rest, one Set per waiter still blocked, so that no thread is left behind.
    while (woken.load() < c.waiters) {
        if (trigger.Waiters() > 0)
            trigger.Set();
        std::this_thread::yield();
    }
    for (std::thread& waiter : waiters)
        waiter.join();
}

INSTANTIATE_TEST_SUITE_P(ThreadTrigger, AutoResetCases,
                         ::testing::Values(TriggerCase{"NoSet", 0, 0, 0, 0},
                                           TriggerCase{"OneSet", 0, 1, 0, 1},
                                           TriggerCase{"TwoSets", 0, 2, 0, 1},
                                           TriggerCase{"FiveSets", 0, 5, 0, 1},
                                           TriggerCase{"OneWaiterTwoSets", 1, 2, 1, 1},
                                           TriggerCase{"TwoWaitersOneSet", 2, 1, 1, 0},
                                           TriggerCase{"TwoWaitersTwoSets", 2, 2, 2, 0},
                                           TriggerCase{"ThreeWaitersFiveSets", 3, 5, 3, 1}),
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
