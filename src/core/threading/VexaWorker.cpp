#include "core/threading/VexaWorker.h"

#include <chrono>
#include <cstdio>

#include "platform/PlatformSleep.h"
#include "platform/PlatformText.h"

namespace VexaCore {

namespace {
constinit std::atomic<VexaWorker::WaitLogHook> g_waitLogHook{nullptr};
}

VexaWorker::VexaWorker(const char* label, int shutdownRounds)
    : control_(std::make_shared<Control>()), rounds_(shutdownRounds)
{
    Platform::PlatformText::Format(label_, sizeof label_, "%s", label == nullptr ? "" : label);
    control_->trigger.Open(label_);
}

VexaWorker::~VexaWorker()
{
    Join();
    control_->trigger.Close();
}

bool VexaWorker::Start(std::function<void()> body)
{
    if (control_->run.load() == 1)
        return true;
    if (!HasStopped())
        WaitUntilStopped();   // a thread told to stop is still leaving; let it go first
    if (control_->run.exchange(1) == 1)
        return true;

    control_->stopped.store(0);
    std::shared_ptr<Control> control = control_;
    thread_.Stop();
    thread_.StartBody([control, body = std::move(body)] {
        body();
        {
            std::lock_guard<std::mutex> hold(control->mutex);
            control->stopped.store(1);
        }
        control->ended.notify_all();
    });
    if (!thread_.IsRunning()) {
        control_->stopped.store(1);
        control_->run.store(0);
        return false;
    }
    return true;
}

void VexaWorker::PauseWhileRunning(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ShouldRun()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        control_->trigger.TimedWait(static_cast<int>(left.count()) + 1);
    }
}

bool VexaWorker::Shutdown(bool wait)
{
    if (control_->run.exchange(0) == 1) {
        control_->trigger.Set();
        if (wait)
            return WaitForShutdown();
    }
    return HasStopped();
}

bool VexaWorker::WaitForShutdown()
{
    for (int round = 0; round < rounds_; ++round) {
        if (HasStopped())
            return true;
        Platform::PlatformSleep::SleepMs(100);
    }
    return HasStopped();
}

void VexaWorker::Join(const std::function<void()>& unblock)
{
    control_->run.store(0);
    control_->trigger.Set();
    if (HasStopped())
        return;
    if (unblock)
        unblock();
    WaitUntilStopped();
}

void VexaWorker::WaitUntilStopped()
{
    int seconds = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(control_->mutex);
            if (control_->ended.wait_for(hold, std::chrono::seconds(1),
                                         [this] { return control_->stopped.load() == 1; }))
                return;
        }
        // Report without holding the control lock: the report takes the log lock.
        ++seconds;
        if (WaitLogHook hook = g_waitLogHook.load())
            hook(label_, seconds);
        // Keep nudging: a worker may have gone back to its wait since the last signal.
        control_->trigger.Set();
    }
}

VexaWorker::WaitLogHook VexaWorker::SetWaitLogHook(WaitLogHook hook)
{
    return g_waitLogHook.exchange(hook);
}

} // namespace VexaCore
