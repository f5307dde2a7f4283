#pragma once

#include <atomic>
#include <memory>

#include "VexaExport.h"
#include "platform/AutoResetEvent.h"

namespace VexaCore {

// An auto-reset wake-up event. Every trigger owns its own event: the name given to Open is a
// label only, and two triggers never share an event. Copies refer to the same event (shared
// ownership), so closing one copy never leaves another dangling. Until opened, Set and the waits
// return at once.
class VEXA_API ThreadTrigger
{
public:
    ThreadTrigger() = default;
    ThreadTrigger(const ThreadTrigger& other);
    ThreadTrigger& operator=(const ThreadTrigger& other);
    ~ThreadTrigger() = default;

    // Creates the event, not signalled, unless this trigger is already open.
    void Open(const char* name);
    // Releases exactly one waiter: while threads wait, each Set releases one more of them (two
    // Sets in a row release two waiters). With nobody left to release, one signal stays
    // pending and the next wait returns at once; further Sets are absorbed into it.
    void Set();
    void WaitForever();
    // Waits at most ms milliseconds (negative: no limit). Callers look at their own state
    // afterwards; TimedWait tells whether the event was signalled.
    void WaitFor(int ms);
    bool TimedWait(int ms);
    void Close();

    bool IsOpen() const { return opened_.load(); }
    // Threads blocked on the event now and not yet released, 0 while not open (for tests, see
    // AutoResetEvent::Waiters).
    int Waiters() const;

private:
    // Atomic, so that a Set from another thread may meet a Close of the same copy safely.
    std::atomic<bool> opened_{false};
    std::atomic<std::shared_ptr<Platform::AutoResetEvent>> event_;
};

} // namespace VexaCore
