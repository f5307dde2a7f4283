#pragma once

#include <condition_variable>
#include <mutex>

#include "VexaExport.h"

namespace VexaCore::Platform {

// An auto-reset event: at most one pending signal; Set releases exactly one waiter, and a Set
// with nobody waiting makes the next wait return at once. Waits run on the steady clock.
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

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
};

} // namespace VexaCore::Platform
