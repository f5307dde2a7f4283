/*
 * Checks starting, stopping, restarting and prioritising a detached thread. The bodies park on
 * latches, which lets a test inspect a thread that is certainly alive and then release it. A test
 * waits for started before relying on the body having run, counts down release, and finally waits
 * for ended, so no body outlives the test's local objects in a parked state.
 */
#include "core/threading/VexaThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <memory>
#include <vector>

#include "platform/PlatformThread.h"

using VexaCore::VexaThread;
using VexaCore::Platform::PlatformThread;
using VexaCore::Platform::ScopedThreadStartFailure;

namespace {

// A thread body that stays alive until released, so that its id and priority can be read.
struct Parked
{
    std::latch started{1};
    std::latch release{1};
    std::latch ended{1};
    // Raised before started is counted down, so whoever has waited for started sees the run
    // included.
    std::atomic<int> runs{0};

    static void Run(void* self)
    {
        auto* parked = static_cast<Parked*>(self);
        parked->runs.fetch_add(1);
        parked->started.count_down();
        parked->release.wait();
        parked->ended.count_down();
    }

    static unsigned RunEx(void* self)
    {
        Run(self);
        return 7;
    }
};

// A detached thread may still be inside its last count_down when the test moves on, so the
// parked records live until the end of the process.
Parked* NewParked()
{
    // Held by pointer because latches can't be moved and the threads keep the records' addresses
    // while the vector grows.
    static std::vector<std::unique_ptr<Parked>> pool;
    pool.push_back(std::make_unique<Parked>());
    return pool.back().get();
}

TEST(VexaThread, SecondStartWhileRunningStartsNothing)
{
    auto parked = NewParked();
    VexaThread thread;
    // The counter may already include threads of earlier tests, so only the difference is
    // compared.
    long before = PlatformThread::StartedCount();
    thread.Start(&Parked::Run, parked);
    thread.Start(&Parked::Run, parked);
    thread.StartEx(&Parked::RunEx, parked);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(PlatformThread::StartedCount() - before, 1);
    parked->started.wait();
    parked->release.count_down();
    parked->ended.wait();
    EXPECT_EQ(parked->runs.load(), 1);
}

TEST(VexaThread, StopNeitherWakesNorWaitsAndAllowsANewStart)
{
    auto first = NewParked();
    auto second = NewParked();
    VexaThread thread;
    thread.Start(&Parked::Run, first);
    first->started.wait();
    thread.Stop();                       // returns although the thread is parked
    EXPECT_FALSE(thread.IsRunning());
    // Uses a record of its own, since the first thread is still parked on the other one.
    thread.StartEx(&Parked::RunEx, second);
    EXPECT_TRUE(thread.IsRunning());
    second->started.wait();
    EXPECT_EQ(first->runs.load(), 1);    // the first thread is still parked, untouched
    first->release.count_down();
    second->release.count_down();
    first->ended.wait();
    second->ended.wait();
}

struct PriorityCase
{
    int windowsLevel;
    int nice;
    // Set for the levels above 0: they map to negative nice values, which an ordinary user
    // normally may not set.
    bool needsPrivilege;
};

class VexaThreadPriority : public ::testing::TestWithParam<PriorityCase>
{
};

TEST_P(VexaThreadPriority, ReachesTheStartedThread)
{
    const PriorityCase& c = GetParam();
    // Skipping before the start leaves no parked thread behind.
    if (c.needsPrivilege && geteuid() != 0)
        GTEST_SKIP() << "raising a thread's priority needs privileges";
    auto parked = NewParked();
    VexaThread thread;
    thread.Start(&Parked::Run, parked);
    // The thread has to be alive while its priority is set and read, as its id is of no use after
    // it ends.
    parked->started.wait();
    thread.SetPriority(c.windowsLevel);
    // getpriority may return -1 as a valid nice value, so only errno can tell an error apart, and
    // it has to be cleared first.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread.ThreadId()));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(nice, c.nice);
    parked->release.count_down();
    parked->ended.wait();
}

// A higher Windows level means a lower nice value. The extremes -15 and 15 map to 19 and -20, the
// ends of the nice range.
INSTANTIATE_TEST_SUITE_P(WindowsLevels, VexaThreadPriority,
                         ::testing::Values(PriorityCase{-15, 19, false}, PriorityCase{-2, 10, false},
                                           PriorityCase{-1, 5, false}, PriorityCase{0, 0, false},
                                           PriorityCase{1, -5, true}, PriorityCase{2, -10, true},
                                           PriorityCase{15, -20, true}));

TEST(VexaThread, FailedStartLeavesRunningFalseSoALaterStartRetries)
{
    auto parked = NewParked();
    VexaThread thread;
    {
        // Makes thread starts fail until the end of this block, so the Start after it can succeed.
        ScopedThreadStartFailure failing;
        thread.Start(&Parked::Run, parked);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_EQ(thread.ThreadId(), 0);
    }
    // The same record can be used again because the failed start never ran the body, leaving its
    // latches uncounted.
    thread.Start(&Parked::Run, parked);
    EXPECT_TRUE(thread.IsRunning());
    parked->started.wait();
    parked->release.count_down();
    parked->ended.wait();
}

} // namespace
