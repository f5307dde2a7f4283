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
    // Waits for a call of the previous hook in progress to return.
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
// while closed holds each one at its start until it is let through (RunOnePass) or the probe is
// opened. Detach it before it goes, or Forget the wrapper when the wrapper goes first.
class KeepAliveProbe
{
public:
    explicit KeepAliveProbe(VexaCore::SkyloWrapper& wrapper, bool closed = false)
        : wrapper_(&wrapper), closed_(closed)
    {
        VexaCore::SkyloWrapperTestAccess::SetPassHook(wrapper, [this] { Enter(); });
    }
    ~KeepAliveProbe() { Detach(); }
    KeepAliveProbe(const KeepAliveProbe&) = delete;
    KeepAliveProbe& operator=(const KeepAliveProbe&) = delete;

    // Opens the probe and removes its hook.
    void Detach()
    {
        Open();
        if (wrapper_ != nullptr)
            VexaCore::SkyloWrapperTestAccess::SetPassHook(*wrapper_, nullptr);
        wrapper_ = nullptr;
    }
    // The wrapper is being deleted elsewhere: the probe no longer touches it.
    void Forget() { wrapper_ = nullptr; }
    // Lets every pass through from now on.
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
    // On a closed probe: lets exactly one pass run to its end (waking the keep-alive for it)
    // and answers once the pass after it has started, and is held.
    bool RunOnePass(int timeoutMs)
    {
        int ran = 0;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ++permits_;
        }
        changed_.notify_all();
        VexaCore::SkyloWrapperTestAccess::WakeKeepAlive(*wrapper_);
        {
            std::unique_lock<std::mutex> hold(mutex_);
            if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                   [&] { return permits_ == 0; }))
                return false;
            ran = usedBy_;
        }
        // The pass that took the permit is running; the next one starts once it has ended.
        VexaCore::SkyloWrapperTestAccess::WakeKeepAlive(*wrapper_);
        return WaitForPasses(ran + 1, timeoutMs);
    }

private:
    void Enter()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        const int pass = ++passes_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return !closed_ || permits_ > 0; });
        if (closed_) {
            --permits_;
            usedBy_ = pass;
            changed_.notify_all();
        }
    }

    VexaCore::SkyloWrapper* wrapper_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool closed_;
    int passes_ = 0;
    int permits_ = 0;
    int usedBy_ = 0;
};

}   // namespace VexaTest
