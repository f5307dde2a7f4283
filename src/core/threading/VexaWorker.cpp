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
    std::lock_guard<std::mutex> hold(control_->mutex);
    if (control_->run.load() == 1)
        return true;
    if (control_->stopped.load() == 0) {
        // The previous thread is still leaving; it runs body again when its pass returns.
        control_->restart = true;
        control_->restartBody = std::move(body);
        return true;
    }

    control_->run.store(1);
    control_->stopped.store(0);
    thread_.Stop();
    thread_.StartBody([control = control_, body = std::move(body)]() mutable {
        RunPasses(control, std::move(body));
    });
    if (!thread_.IsRunning()) {
        control_->stopped.store(1);
        control_->run.store(0);
        return false;
    }
    return true;
}

void VexaWorker::RunPasses(const std::shared_ptr<Control>& control, std::function<void()> body)
{
    for (;;) {
        body();
        // The finished body goes first, with everything it captured: once the stopped flag is
        // set the owner may free or count what those captures hold, so no destructor of theirs
        // may still be running when Join returns. Outside the lock: they are the owner's
        // business and may take locks of their own.
        body = nullptr;
        bool again = false;
        {
            std::lock_guard<std::mutex> hold(control->mutex);
            again = control->restart;
            if (again) {
                control->restart = false;
                body = std::move(control->restartBody);
                control->restartBody = nullptr;
                control->run.store(1);
            } else {
                control->stopped.store(1);
            }
        }
        if (again)
            continue;
        control->ended.notify_all();
        return;
    }
}

void VexaWorker::CancelRestart()
{
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> hold(control_->mutex);
        control_->restart = false;
        dropped = std::move(control_->restartBody);
        control_->restartBody = nullptr;
    }
    // dropped goes here, outside the lock: its captures are the owner's business.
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
    CancelRestart();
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
    CancelRestart();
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
