#include "core/threading/VexaWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "core/threading/ScopedLock.h"
#include "core/threading/VexaLock.h"
#include "platform/PlatformSleep.h"
#include "platform/PlatformThread.h"

using VexaCore::ScopedLock;
using VexaCore::VexaLock;
using VexaCore::VexaWorker;
using VexaCore::Platform::PlatformThread;
using VexaCore::Platform::ScopedSleepRecorder;
using VexaCore::Platform::ScopedThreadStartFailure;

namespace {

// A well-behaved worker: waits on its trigger until told to stop.
TEST(VexaWorker, ShutdownWithWaitReturnsOnceABlockedWorkerHasLeftItsLoop)
{
    VexaWorker worker("TempControlThread 1", 20);
    std::latch inLoop(1);
    std::atomic<int> passes{0};
    std::atomic<bool> leftLoop{false};
    ASSERT_TRUE(worker.Start([&] {
        inLoop.count_down();
        while (worker.ShouldRun()) {
            worker.WaitForever();
            passes.fetch_add(1);
        }
        leftLoop.store(true);
    }));
    inLoop.wait();
    EXPECT_FALSE(worker.HasStopped());
    EXPECT_TRUE(worker.Shutdown(true));
    EXPECT_TRUE(leftLoop.load());
    EXPECT_TRUE(worker.HasStopped());
}

TEST(VexaWorker, SecondStartWhileRunningStartsNoThread)
{
    VexaWorker worker("w", 20);
    std::latch inLoop(1);
    long before = PlatformThread::StartedCount();
    auto body = [&] {
        inLoop.count_down();
        while (worker.ShouldRun())
            worker.WaitForever();
    };
    ASSERT_TRUE(worker.Start(body));
    ASSERT_TRUE(worker.Start(body));
    inLoop.wait();
    EXPECT_EQ(PlatformThread::StartedCount() - before, 1);
    worker.Join();
}

TEST(VexaWorker, RestartAfterShutdownRunsTheBodyAgain)
{
    VexaWorker worker("w", 20);
    std::atomic<int> bodies{0};
    auto body = [&] {
        bodies.fetch_add(1);
        while (worker.ShouldRun())
            worker.WaitForever();
    };
    ASSERT_TRUE(worker.Start(body));
    worker.Shutdown(false);   // no wait: a thread still leaving takes the restart
    ASSERT_TRUE(worker.Start(body));
    while (bodies.load() < 2)   // a Join before the restart began would cancel it
        std::this_thread::yield();
    worker.Join();
    EXPECT_EQ(bodies.load(), 2);
}

// Runs call on a helper thread and answers whether it returned within the limit. The limit
// only bounds a failure: a Start that waits would otherwise hang the binary.
bool ReturnsPromptly(const std::function<void()>& call, std::future<void>& done)
{
    done = std::async(std::launch::async, call);
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// A pass that ignores its run flag until released, as a pass blocked in a resolver or in a
// host callback does.
struct BlockedPass
{
    std::latch inside{1};
    std::latch release{1};
    std::atomic<int> passes{0};

    std::function<void()> Body(VexaWorker& worker)
    {
        return [this, &worker] {
            if (passes.fetch_add(1) == 0) {
                inside.count_down();
                release.wait();
                return;
            }
            while (worker.ShouldRun())
                worker.WaitForever();
        };
    }
};

TEST(VexaWorker, ARestartWhileTheOldPassIsBlockedAnswersAtOnceAndOneThreadServesBothRuns)
{
    VexaWorker worker("w", 20);
    BlockedPass pass;
    long before = PlatformThread::StartedCount();
    ASSERT_TRUE(worker.Start(pass.Body(worker)));
    pass.inside.wait();
    worker.Shutdown(false);

    std::future<void> started;
    bool prompt = ReturnsPromptly([&] { EXPECT_TRUE(worker.Start(pass.Body(worker))); }, started);
    EXPECT_TRUE(prompt) << "Start waited for the old pass";
    EXPECT_EQ(pass.passes.load(), 1) << "the body ran again before the old pass returned";
    pass.release.count_down();
    started.wait();

    // The old pass returned, so the same thread runs the body again under a set run flag.
    while (pass.passes.load() < 2)
        std::this_thread::yield();
    EXPECT_TRUE(worker.ShouldRun());
    EXPECT_FALSE(worker.HasStopped());
    worker.Join();
    EXPECT_EQ(pass.passes.load(), 2);
    EXPECT_EQ(PlatformThread::StartedCount() - before, 1);
}

TEST(VexaWorker, AHolderOfALockTheOldPassNeedsShutsDownAndStartsWithoutDeadlock)
{
    VexaWorker worker("w", 20);
    VexaLock lock;
    std::latch inLoop(1);
    std::atomic<int> entries{0};
    std::atomic<int> passes{0};
    std::atomic<bool> giveUp{false};   // only set when Start hangs, to end the test cleanly
    auto body = [&] {
        if (entries.fetch_add(1) == 0)
            inLoop.count_down();
        while (worker.ShouldRun())
            worker.WaitForever();
        // Leaving needs the lock, as a pass that reports its end under its owner's lock does.
        while (!lock.TryLock()) {
            if (giveUp.load())
                return;
            std::this_thread::yield();
        }
        passes.fetch_add(1);
        lock.Unlock();
    };
    ASSERT_TRUE(worker.Start(body));
    inLoop.wait();

    std::future<void> restarted;
    bool prompt = ReturnsPromptly(
        [&] {
            ScopedLock<VexaLock> hold(lock);
            worker.Shutdown(false);
            EXPECT_TRUE(worker.Start(body));
        },
        restarted);
    EXPECT_TRUE(prompt) << "Start waited for a pass that needs the caller's lock";
    if (!prompt)
        giveUp.store(true);
    restarted.wait();
    while (prompt && entries.load() < 2)   // a Join before the restart began would cancel it
        std::this_thread::yield();
    worker.Join();
    if (prompt) {
        EXPECT_EQ(passes.load(), 2);
    }
}

TEST(VexaWorker, ShutdownAndJoinCancelARecordedRestart)
{
    for (bool byJoin : {false, true}) {
        SCOPED_TRACE(byJoin ? "Join" : "Shutdown");
        VexaWorker worker("w", 20);
        BlockedPass pass;
        ASSERT_TRUE(worker.Start(pass.Body(worker)));
        pass.inside.wait();
        worker.Shutdown(false);
        std::future<void> started;   // recorded: the old pass still runs
        if (!ReturnsPromptly([&] { worker.Start(pass.Body(worker)); }, started)) {
            ADD_FAILURE() << "Start waited for the old pass";
            pass.release.count_down();
            started.wait();
            worker.Join();
            continue;
        }
        if (byJoin) {
            worker.Join([&] { pass.release.count_down(); });
        } else {
            worker.Shutdown(false);
            pass.release.count_down();
            worker.Join();
        }
        EXPECT_EQ(pass.passes.load(), 1);
        EXPECT_TRUE(worker.HasStopped());
        EXPECT_FALSE(worker.ShouldRun());
    }
}

TEST(VexaWorker, WaitForShutdownGivesUpAfterExactlyItsRoundsWhenTheWorkerIgnoresItsFlag)
{
    VexaWorker worker("ExposureThread cam (1)", 20);
    std::latch inLoop(1);
    std::latch release(1);
    ASSERT_TRUE(worker.Start([&] {
        inLoop.count_down();
        release.wait();              // ignores the run flag
    }));
    inLoop.wait();
    {
        ScopedSleepRecorder sleeps;
        EXPECT_FALSE(worker.Shutdown(true));
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(20, 100));
    }
    EXPECT_FALSE(worker.HasStopped());
    release.count_down();
    worker.Join();
    EXPECT_TRUE(worker.HasStopped());
}

// An owner whose worker writes into the owner's own memory: deleting the owner must wait for
// the worker to end, however long that takes, after running the owner's unblock step.
class Owner
{
public:
    explicit Owner(std::latch& release) : release_(release), worker_("Owner", 2) {}

    ~Owner()
    {
        worker_.Shutdown(true);   // the bounded wait: it gives up
        worker_.Join([this] { unblockCalls_.fetch_add(1); });
        std::memset(buffer_, 0xDD, sizeof buffer_);
    }

    void Start(std::latch& inLoop)
    {
        worker_.Start([this, &inLoop] {
            inLoop.count_down();
            while (!release_.try_wait())
                buffer_[counter_++ % sizeof buffer_] = 1;   // ASan catches a freed buffer
        });
    }

    std::atomic<int>& UnblockCalls() { return unblockCalls_; }

private:
    std::latch& release_;
    std::atomic<int> unblockCalls_{0};
    unsigned counter_ = 0;
    unsigned char buffer_[256] = {};
    VexaWorker worker_;
};

TEST(VexaWorker, DeletingTheOwnerWaitsForTheWorkerBeyondTheBound)
{
    std::latch release(1);
    std::latch inLoop(1);
    auto* owner = new Owner(release);
    owner->Start(inLoop);
    inLoop.wait();

    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ScopedSleepRecorder sleeps;   // the bounded rounds cost no time
        delete owner;
        deleted.store(true);
    });
    // Absence can only be shown by waiting a little; this can weaken the test, never flake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(deleted.load());
    release.count_down();
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

// What a body captures may hold what its owner counts or frees right after Join (a socket, a
// promise): the thread must have destroyed the captures before it reports itself stopped, on a
// pass that ends and on one that is followed by a restart.
TEST(VexaWorker, ABodysCapturesAreDestroyedBeforeTheWorkerCountsAsStopped)
{
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "a pass followed by a restart" : "the last pass");
        VexaWorker worker("w", 20);
        std::latch destroyed(1);
        std::atomic<bool> stoppedWhenDestroyed{true};
        // The deleter runs where the body's last copy goes; it looks at the worker, which the
        // test keeps until the deleter has run, however late that is.
        std::shared_ptr<void> capture(nullptr, [&](void*) {
            stoppedWhenDestroyed.store(worker.HasStopped());
            destroyed.count_down();
        });
        BlockedPass pass;
        std::function<void()> blocked = pass.Body(worker);
        ASSERT_TRUE(worker.Start([capture, blocked] { blocked(); }));
        capture.reset();   // the body's copy is the last one
        pass.inside.wait();
        if (restarted) {
            worker.Shutdown(false);
            ASSERT_TRUE(worker.Start(pass.Body(worker)));   // recorded: the old pass still runs
            pass.release.count_down();
            while (pass.passes.load() < 2)
                std::this_thread::yield();
            EXPECT_TRUE(destroyed.try_wait()) << "the restart ran before the old body was gone";
            worker.Join();
        } else {
            worker.Join([&] { pass.release.count_down(); });
            EXPECT_TRUE(destroyed.try_wait()) << "Join returned before the body was destroyed";
        }
        destroyed.wait();
        EXPECT_FALSE(stoppedWhenDestroyed.load())
            << "the worker counted as stopped while its body's captures were being destroyed";
    }
}

std::atomic<int> g_hookCalls{0};
std::latch* g_hookRelease = nullptr;

void CountingHook(const char* label, int seconds)
{
    if (std::strcmp(label, "Slow") == 0 && seconds == 1) {
        g_hookCalls.fetch_add(1);
        g_hookRelease->count_down();
    }
}

TEST(VexaWorker, JoinReportsItsWaitAboutOnceASecond)
{
    g_hookCalls.store(0);   // the binary may run its tests more than once in one process
    std::latch release(1);
    g_hookRelease = &release;
    VexaWorker::WaitLogHook logHook = VexaWorker::SetWaitLogHook(&CountingHook);
    {
        VexaWorker worker("Slow", 1);
        std::latch inLoop(1);
        worker.Start([&] {
            inLoop.count_down();
            release.wait();
        });
        inLoop.wait();
        worker.Join();   // the hook releases the worker after the first second
    }
    VexaWorker::SetWaitLogHook(logHook);
    EXPECT_EQ(g_hookCalls.load(), 1);
}

TEST(VexaWorker, FailedStartLeavesTheWorkerStoppedAndRetriesLater)
{
    VexaWorker worker("w", 20);
    auto body = [&] {
        while (worker.ShouldRun())
            worker.WaitForever();
    };
    {
        ScopedThreadStartFailure failing;
        EXPECT_FALSE(worker.Start(body));
        EXPECT_FALSE(worker.ShouldRun());
        EXPECT_FALSE(worker.Thread().IsRunning());
        EXPECT_TRUE(worker.HasStopped());
        EXPECT_TRUE(worker.Shutdown(true));   // nothing to wait for
    }
    EXPECT_TRUE(worker.Start(body));
    EXPECT_TRUE(worker.Thread().IsRunning());
    worker.Join();
}

TEST(VexaWorker, ANeverStartedWorkerShutsDownAtOnce)
{
    VexaWorker worker("w", 20);
    ScopedSleepRecorder sleeps;
    EXPECT_TRUE(worker.Shutdown(true));
    EXPECT_TRUE(worker.WaitForShutdown());
    worker.Join();
    EXPECT_TRUE(sleeps.Sleeps().empty());
}

} // namespace
