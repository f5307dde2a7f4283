#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/threading/ScopedLock.h"
#include "remote/net/ClientSocket.h"
#include "remote/wrapper/SkyloWrapper.h"
#include "support/net/NetTestAccess.h"

namespace VexaCore {

// The tests' view into the remote wrapper: its client socket (to move its stopwatches back),
// its keep-alive thread (wake it, count and hold its passes) and a wrapper whose Shutdown
// waits fewer rounds.
struct SkyloWrapperTestAccess
{
    static ClientSocket& Client(SkyloWrapper& wrapper) { return wrapper.client_; }
    // Lets the next connection attempt run at once.
    static void MoveThrottleBack(SkyloWrapper& wrapper)
    {
        NetTestAccess::Throttle(wrapper.client_).MoveBackMS(ClientSocket::ReconnectAfterMS + 1);
    }
    // Ends the keep-alive's current pause, so that its next pass runs now.
    static void WakeKeepAlive(SkyloWrapper& wrapper) { wrapper.worker_.Signal(); }
    static int KeepAlivePasses(const SkyloWrapper& wrapper) { return wrapper.passes_.load(); }
    static bool KeepAliveStopped(const SkyloWrapper& wrapper)
    {
        return wrapper.worker_.HasStopped();
    }
    // Runs hook at the start of every keep-alive pass, outside the wrapper lock (null: none).
    static void SetPassHook(SkyloWrapper& wrapper, std::function<void()> hook)
    {
        std::lock_guard<std::mutex> hold(wrapper.hookMutex_);
        wrapper.passHook_ = std::move(hook);
    }
    // Replies received and not yet taken.
    static int HeldReplies(SkyloWrapper& wrapper)
    {
        ScopedLock<VexaLock> hold(wrapper.lock_);
        return wrapper.replies_.Count();
    }
    // A wrapper whose Shutdown(true) polls the keep-alive's end only this many times.
    static SkyloWrapper* NewWithShutdownRounds(int rounds) { return new SkyloWrapper(rounds); }
};

}   // namespace VexaCore

namespace VexaTest {

// Watches a wrapper's keep-alive passes through the pass hook: counts them as they start, and
// while closed holds each one at its start until opened. Remove it (Detach) before it goes.
class KeepAliveProbe
{
public:
    explicit KeepAliveProbe(VexaCore::SkyloWrapper& wrapper, bool closed = false)
        : wrapper_(wrapper), closed_(closed)
    {
        VexaCore::SkyloWrapperTestAccess::SetPassHook(wrapper, [this] { Enter(); });
    }
    ~KeepAliveProbe() { Detach(); }
    KeepAliveProbe(const KeepAliveProbe&) = delete;
    KeepAliveProbe& operator=(const KeepAliveProbe&) = delete;

    void Detach()
    {
        Open();
        VexaCore::SkyloWrapperTestAccess::SetPassHook(wrapper_, nullptr);
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    // Passes started since the probe was attached (a held one counts).
    int Passes() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return passes_;
    }
    bool WaitForPasses(int count, int timeoutMs) const
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [&] { return passes_ >= count; });
    }
    // Wakes the keep-alive and waits until the pass after the one it wakes has started, so
    // that the woken pass has run to its end.
    bool RunOnePass(int timeoutMs)
    {
        const int target = Passes() + 1;
        VexaCore::SkyloWrapperTestAccess::WakeKeepAlive(wrapper_);
        if (!WaitForPasses(target, timeoutMs))
            return false;
        VexaCore::SkyloWrapperTestAccess::WakeKeepAlive(wrapper_);
        return WaitForPasses(target + 1, timeoutMs);
    }

private:
    void Enter()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        ++passes_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return !closed_; });
    }

    VexaCore::SkyloWrapper& wrapper_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool closed_;
    int passes_ = 0;
};

}   // namespace VexaTest
