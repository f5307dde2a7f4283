#pragma once

#include <atomic>
#include <memory>

#include "VexaExport.h"
#include "camera/controls/UpdateState.h"
#include "camera/controls/filterwheel/IManageableFilterWheel.h"
#include "core/deferred/Action.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"

namespace VexaCore {

class ICameraIO;

// The threaded filter wheel built into a camera: a cached wheel status (positions, moving,
// current and target position) that a worker thread polls through the camera I/O lock, and a
// move run as one task under that lock. The families (Zelk, SonySci) supply the wire forms;
// their positions are 1-based on the wire and 0-based here.
//
// Lifecycle. The family constructor reads the status once and calls StartPolling, which stores
// it, runs one refresh under the I/O lock and starts the worker ("FilterWheelThread <n>", n from
// a process-wide counter, the first wheel's 1). The worker waits 10 x 100 ms, then sleeps in
// 100 ms steps until the camera calls StartUpdating, then makes one pass (ThreadPass: a refresh
// and a 100 ms sleep) and a 100 ms wait, over and over: a running wheel is polled about every
// 200 ms. Its waits end early only when the wheel is stopping. Suspend, Resume, Shutdown and
// WaitForShutdown behave as the cooling control's (50 polls of 100 ms each).
//
// Lifetime. The worker calls the family's virtual steps and uses its members, so every family
// destructor calls StopAndJoin first, which waits for the thread beyond any bound; the camera
// calls it on each threaded part before it deletes any of them (the Zelk cooler reads this
// wheel from inside its own refresh).
//
// Locks, outermost first: the camera I/O lock (borrowed), then the cache lock. FilterWheelInfo
// takes the cache lock alone, so a caller that holds the I/O lock (the Zelk cooler's IsMoving)
// or one that does not never waits for device traffic; FilterWheelMove drops it after its range
// check, before the task runs. The io is borrowed and must outlive the wheel.
class VEXA_API FilterWheelBase : public IManageableFilterWheel
{
public:
    static constexpr int ShutdownRounds = 50;
    static constexpr int StartWaits = 10;
    static constexpr int WaitMs = 100;
    static constexpr int PassSleepMs = 100;

    ~FilterWheelBase() override;
    FilterWheelBase(const FilterWheelBase&) = delete;
    FilterWheelBase& operator=(const FilterWheelBase&) = delete;

    // True: a threaded wheel exists.
    bool HasFilterWheel() const override;
    // The cached values and the cached status (0 from construction on).
    int FilterWheelInfo(int* positions, int* moving, int* current, int* target) override;
    // A position outside 0 .. positions - 1 answers 7 without traffic. Otherwise the family's
    // move as a task under the I/O lock: accepted 0, else 7. No refresh follows; the next pass
    // shows the motion.
    int FilterWheelMove(int position) override;
    // Kept and answered; the threaded wheel does nothing else with it.
    void SetWheelDelayedGoTo(int position) override;
    int GetWheelDelayedGoTo() const override;

    void Suspend() override;
    void Resume() override;
    void Shutdown(bool wait) override;
    void WaitForShutdown() override;
    // The worker polls only after this.
    void StartUpdating() override;

    // Stops the worker and waits for it beyond any bound (reporting about once a second);
    // idempotent. The families' destructors call it first.
    void StopAndJoin();

protected:
    explicit FilterWheelBase(ICameraIO* io);

    // Run under the camera I/O lock.
    virtual void DoUpdateFilterWheelInfo() = 0;
    virtual bool DoFilterWheelMove(int position) = 0;

    // Stores the four values and sets the status to 0.
    void StoreWheelInfo(int positions, int moving, int current, int target);
    // StoreWheelInfo, one refresh under the I/O lock, then the worker starts.
    void StartPolling(int positions, int moving, int current, int target);

    bool WorkerRunning() const { return !worker_.HasStopped(); }
    ICameraIO* IO() const { return io_; }

    // One pass of the worker's loop: mode 1 refreshes under the I/O lock and sleeps 100 ms, 2
    // becomes 3, 4 becomes 1. The worker calls it; tests call it directly.
    void ThreadPass();

private:
    void ThreadMain();

    ICameraIO* io_;
    std::unique_ptr<Action<FilterWheelBase>> refresh_;
    mutable VexaLock cacheLock_;
    UpdateState mode_;
    int positions_ = 0;
    int moving_ = 0;
    int current_ = 0;
    int target_ = 0;
    int status_ = 0;
    std::atomic<int> delayedGoTo_{-1};
    std::atomic<bool> started_{false};
    // Last: it goes first, so its thread never outlives what it uses.
    VexaWorker worker_;
};

}   // namespace VexaCore
