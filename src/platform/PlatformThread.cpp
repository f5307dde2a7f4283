/*
 * Starts detached threads and sets their priority by kernel id. Start passes a heap block to the
 * new thread, which takes what it needs, stores its id and signals; only then does Start return
 * and free the block. The control block is shared by both sides and outlives whichever finishes
 * first. Process-wide atomic counters hold the number of starts and the number of live failure
 * scopes.
 */
#include "platform/PlatformThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace VexaCore::Platform {

namespace {

// A count, not a flag, so that overlapping failure scopes end independently.
std::atomic<int> g_failStarts{0};
std::atomic<long> g_started{0};

struct StartBlock
{
    std::function<void()> body;
    std::shared_ptr<PlatformThread::Control> control;
    std::mutex mutex;
    std::condition_variable recorded;
    bool ready = false;
};

// Body and control are taken out of the block before the signal, because the starter frees it once
// it wakes.
void* Trampoline(void* arg)
{
    auto* block = static_cast<StartBlock*>(arg);
    std::function<void()> body = std::move(block->body);
    std::shared_ptr<PlatformThread::Control> control = block->control;
    control->tid.store(PlatformThread::CurrentThreadId());
    {
        // Notifying under the lock keeps the starter from leaving its wait, and destroying the
        // condition variable, while notify_one still uses it.
        std::lock_guard<std::mutex> hold(block->mutex);
        block->ready = true;
        block->recorded.notify_one();
    }
    // From here on the start block belongs to the starter again and may be gone.
    body();
    control->ended.store(true);
    return nullptr;
}

} // namespace

std::shared_ptr<PlatformThread::Control> PlatformThread::Start(std::function<void()> body)
{
    auto block = std::make_unique<StartBlock>();
    block->body = std::move(body);
    block->control = std::make_shared<Control>();

    // Stays in place when a failure scope is alive, so the injected failure takes the same path as
    // a refusal by pthread_create, which returns its error number instead of setting errno.
    int rc = EAGAIN;
    if (g_failStarts.load() == 0) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        rc = pthread_create(&thread, &attr, &Trampoline, block.get());
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        char text[128];
        std::fprintf(stderr, "vexacore: thread start failed: %s\n",
                     strerror_r(rc, text, sizeof text));
        return nullptr;
    }
    g_started.fetch_add(1);
    std::unique_lock<std::mutex> hold(block->mutex);
    // The predicate covers both a spurious wake-up and a thread that signalled before this wait
    // began.
    block->recorded.wait(hold, [&] { return block->ready; });
    return block->control;
}

// The tests run from low to high and the first match wins: -7 passes over the idle test and gives
// 10, while 7 falls through to the last comparison and gives -10.
int PlatformThread::NiceValueFor(int windowsLevel)
{
    if (windowsLevel <= -15) return 19;   // idle
    if (windowsLevel <= -2) return 10;    // lowest
    if (windowsLevel == -1) return 5;     // below normal
    if (windowsLevel == 0) return 0;      // normal
    if (windowsLevel == 1) return -5;     // above normal
    if (windowsLevel < 15) return -10;    // highest
    return -20;                           // time critical
}

void PlatformThread::SetPriority(const Control* thread, int windowsLevel)
{
    // The kernel may give an ended thread's id to a new thread, so a finished one is left alone.
    if (thread == nullptr || thread->tid.load() == 0 || thread->ended.load())
        return;
    // On Linux, PRIO_PROCESS with a thread id sets the nice value of that one thread.
    // EPERM/EACCES (raising without privileges) and ESRCH (already gone) are ignored.
    setpriority(PRIO_PROCESS, static_cast<id_t>(thread->tid.load()), NiceValueFor(windowsLevel));
}

int PlatformThread::CurrentThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

long PlatformThread::StartedCount()
{
    return g_started.load();
}

ScopedThreadStartFailure::ScopedThreadStartFailure()
{
    g_failStarts.fetch_add(1);
}

ScopedThreadStartFailure::~ScopedThreadStartFailure()
{
    g_failStarts.fetch_sub(1);
}

} // namespace VexaCore::Platform
