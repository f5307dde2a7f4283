/*
 * Counts wake-ups instead of flagging them: Set raises releases_ under the lock, and a waiter that
 * finds it above zero lowers it on its way out. Wait and WaitFor both end in Block, which expects
 * the lock to be held already.
 */
#include "platform/AutoResetEvent.h"

namespace VexaCore::Platform {

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // With 2 waiters and 1 release outstanding, 2 <= 1 fails and a second release goes out;
        // the next Set finds 2 <= 2.
        if (waiters_ <= releases_) {
            pending_ = true;
            return;
        }
        ++releases_;
    }
    cv_.notify_one();
}

void AutoResetEvent::Wait()
{
    std::unique_lock<std::mutex> hold(mutex_);
    Block(hold, nullptr);
}

bool AutoResetEvent::WaitFor(int ms)
{
    if (ms < 0) {
        Wait();
        return true;
    }
    std::unique_lock<std::mutex> hold(mutex_);
    // Fixed once, so spurious wake-ups do not lengthen the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return Block(hold, &until);
}

int AutoResetEvent::Waiters() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return waiters_ - releases_;
}

bool AutoResetEvent::Block(std::unique_lock<std::mutex>& hold,
                           const std::chrono::steady_clock::time_point* until)
{
    if (pending_) {
        pending_ = false;
        return true;
    }
    ++waiters_;
    auto released = [this] { return releases_ > 0; };
    bool signalled = true;
    if (until == nullptr)
        cv_.wait(hold, released);
    else
        signalled = cv_.wait_until(hold, *until, released);
    // A release handed out just as the time ran out still counts: the predicate saw it.
    if (signalled)
        --releases_;
    // Lowered under the same hold as releases_, so Set never sees more releases than waiters.
    --waiters_;
    return signalled;
}

} // namespace VexaCore::Platform
