#include "platform/AutoResetEvent.h"

#include <chrono>

namespace VexaCore::Platform {

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pending_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Wait()
{
    std::unique_lock<std::mutex> hold(mutex_);
    cv_.wait(hold, [this] { return pending_; });
    pending_ = false;
}

bool AutoResetEvent::WaitFor(int ms)
{
    if (ms < 0) {
        Wait();
        return true;
    }
    std::unique_lock<std::mutex> hold(mutex_);
    // condition_variable::wait_for measures on the steady clock.
    if (!cv_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return pending_; }))
        return false;
    pending_ = false;
    return true;
}

} // namespace VexaCore::Platform
