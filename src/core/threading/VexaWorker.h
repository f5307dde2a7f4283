#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "VexaExport.h"
#include "core/threading/ThreadTrigger.h"
#include "core/threading/VexaThread.h"

namespace VexaCore {

// The worker pattern shared by every background thread of the system (exposure, cooling,
// filter wheel, quick connect, detector, sockets): an atomic run flag, an atomic stopped flag
// that the thread sets itself, an auto-reset trigger and a detached thread.
//
//   Start(body)       sets the run flag and starts a thread running body; body loops while
//                     ShouldRun(), waiting on the trigger (Wait/TimedWait) between passes.
//                     Start never waits: when the previous thread was asked to stop and is still
//                     leaving, that thread runs body again once its pass has returned.
//   Shutdown(wait)    clears the run flag and signals; with wait, WaitForShutdown.
//   WaitForShutdown() polls the stopped flag every 100 ms for the worker's number of rounds and
//                     answers whether the thread has ended; it never kills it.
//   Join(unblock)     the lifetime rule: clears the flag, signals, runs the owner's unblock step
//                     (close a socket, cancel a transfer, ...) and waits for the stopped flag
//                     beyond any bound, reporting the wait about once a second.
//
// Lifetime rule: nothing a worker thread uses may be freed while the thread can still touch it.
// An owner therefore calls Join (after any bounded Shutdown its own shutdown order makes) in its
// most-derived destructor or explicit shutdown, before the members its thread uses go. A pass's
// body, with everything it captured, is destroyed before the thread sets the stopped flag, so
// once Join has returned no destructor of a capture still runs. The run flag, stopped flag and
// trigger live in a control block shared with the thread, so the thread's last steps after
// setting the stopped flag touch nothing of the owner. The destructor joins as a safety net.
// Never rely on a virtual call from a base destructor.
class VEXA_API VexaWorker
{
public:
    using WaitLogHook = void (*)(const char* label, int secondsWaited);

    // label names the worker in the waiting report and labels its trigger; shutdownRounds is
    // the number of 100 ms polls WaitForShutdown makes.
    VexaWorker(const char* label, int shutdownRounds);
    ~VexaWorker();
    VexaWorker(const VexaWorker&) = delete;
    VexaWorker& operator=(const VexaWorker&) = delete;

    // Answers at once, and at most one thread ever runs a body of this worker:
    // - run flag set: nothing (true);
    // - no thread alive: sets the run flag and starts a thread running body; a failed start
    //   clears the flag again and answers false;
    // - a thread asked to stop is still alive: records a restart (true). That thread, once its
    //   pass has returned, sets the run flag again and runs body (the latest one given) instead
    //   of ending, so nothing waits for it here: a caller may hold a lock the old pass needs.
    // Shutdown and Join cancel a recorded restart.
    bool Start(std::function<void()> body);

    // Thread side.
    bool ShouldRun() const { return control_->run.load() == 1; }
    void Wait(int ms) { control_->trigger.WaitFor(ms); }
    bool TimedWait(int ms) { return control_->trigger.TimedWait(ms); }
    void WaitForever() { control_->trigger.WaitForever(); }
    // Spends up to ms milliseconds of steady-clock time waiting on the trigger, returning early
    // once the run flag is cleared (a signal that is not a stop only shortens one wait). Measured
    // on the real clock, so tests that freeze the library's counter cannot make it endless.
    void PauseWhileRunning(int ms);

    // Owner side.
    void Signal() { control_->trigger.Set(); }
    // Cancels a recorded restart; when the run flag is set, clears it and signals; with wait,
    // WaitForShutdown. Answers whether the thread has ended.
    bool Shutdown(bool wait);
    bool WaitForShutdown();
    void Join(const std::function<void()>& unblock = nullptr);

    // True when no thread of this worker runs (never started, failed to start, or ended).
    bool HasStopped() const { return control_->stopped.load() == 1; }
    int ShutdownRounds() const { return rounds_; }
    const char* Label() const { return label_; }
    ThreadTrigger& Trigger() { return control_->trigger; }
    VexaThread& Thread() { return thread_; }

    // Where the once-a-second waiting report of Join goes (the debug log installs itself at
    // load). Answers the hook it replaces, so a test can put it back.
    static WaitLogHook SetWaitLogHook(WaitLogHook hook);

private:
    struct Control
    {
        std::atomic<int> run{0};
        std::atomic<int> stopped{1};
        ThreadTrigger trigger;
        // Guards the end of a pass: the thread decides under it whether to run again or to set
        // the stopped flag, and Start decides under it whether to record a restart or to start
        // a thread, so a restart is never lost and never starts a second thread.
        std::mutex mutex;
        std::condition_variable ended;
        bool restart = false;
        std::function<void()> restartBody;
    };

    // The thread's whole life: passes of body until one ends without a restart recorded.
    static void RunPasses(const std::shared_ptr<Control>& control, std::function<void()> body);
    void CancelRestart();
    void WaitUntilStopped();

    std::shared_ptr<Control> control_;
    VexaThread thread_;
    char label_[100];
    int rounds_;
};

} // namespace VexaCore
