#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "VexaExport.h"

namespace VexaCore::Platform {

// An auto-reset event. Each Set releases exactly one waiting thread: while threads wait, every
// Set hands out one release (never more releases than there are waiters, so two Sets release
// two of two waiters however quickly they follow each other); a Set that finds every waiter
// already released, or nobody waiting, leaves one pending signal, and further Sets are absorbed
// into it. A pending signal makes the next wait return at once. Waits run on the steady clock.
// Shared by the copies of a ThreadTrigger through a shared pointer.
class VEXA_API AutoResetEvent
{
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // Waits without a limit.
    void Wait();
    // Waits at most ms milliseconds (negative: no limit); true when signalled.
    bool WaitFor(int ms);

    // Threads blocked in a wait now and not yet released, a snapshot (for tests: a test must
    // know that its waiters are in place before it signals, and a waiter's arrival inside the
    // event is visible neither to an injected callable nor to a process-wide override).
    int Waiters() const;

private:
    // Blocks until a release is handed out or until, when timed, the deadline passes.
    bool Block(std::unique_lock<std::mutex>& hold,
               const std::chrono::steady_clock::time_point* until);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int waiters_ = 0;   // threads blocked in a wait
    int releases_ = 0;   // handed out by Set to blocked waiters, not yet taken (<= waiters_)
    bool pending_ = false;
};

} // namespace VexaCore::Platform
