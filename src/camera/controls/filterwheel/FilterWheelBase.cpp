/*
 * Answers status queries from a cache, so that only the worker and moves need the device. Each
 * refresh goes from ThreadPass through the I/O lock to the family's virtual step, which ends in
 * StoreWheelInfo, and FilterWheelInfo hands out what was stored last. Moves are checked against
 * the cached position count before they reach the family. The worker starts in StartPolling and
 * must be joined before the family part of the object is destroyed.
 */
#include "camera/controls/filterwheel/FilterWheelBase.h"

#include <cstdio>
#include <string>

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

namespace {

// "FilterWheelThread <n>": n counts every wheel made in the process, the first one's 1.
std::string NextThreadLabel()
{
    // Atomic, because wheels may be constructed on different threads and each needs its own
    // number.
    static std::atomic<int> made{0};
    char label[64];
    std::snprintf(label, sizeof label, "FilterWheelThread %d", ++made);
    return label;
}

}   // namespace

// The base constructor only prepares the refresh and the worker. The action points at a pure
// virtual step, so it must not run before the family constructor has taken over.
FilterWheelBase::FilterWheelBase(ICameraIO* io)
    : io_(io),
      refresh_(std::make_unique<Action<FilterWheelBase>>(
          this, &FilterWheelBase::DoUpdateFilterWheelInfo)),
      worker_(NextThreadLabel().c_str(), ShutdownRounds)
{}

FilterWheelBase::~FilterWheelBase()
{
    // The bounded wait the wheel has always made; the join after it is what makes freeing safe
    // (a family destructor has joined already, so both return at once).
    worker_.Shutdown(false);
    worker_.WaitForShutdown();
    StopAndJoin();
}

bool FilterWheelBase::HasFilterWheel() const
{
    return true;
}

int FilterWheelBase::FilterWheelInfo(int* positions, int* moving, int* current, int* target)
{
    // One hold covers all the values and the status, so a caller gets a set from a single store,
    // such as a moving flag that belongs to the reported target.
    ScopedLock<VexaLock> hold(cacheLock_);
    SetOut(positions, positions_);
    SetOut(moving, moving_);
    SetOut(current, current_);
    SetOut(target, target_);
    return status_;
}

int FilterWheelBase::FilterWheelMove(int position)
{
    {
        ScopedLock<VexaLock> hold(cacheLock_);
        // With 5 cached positions, 0 to 4 pass. Before any status is stored the count is 0, so
        // every move is refused.
        if (position < 0 || position >= positions_)
            return ControlResult::Failed;
    }
    const bool accepted = ICameraIO::PerformTask(
        io_,
        new Task1<FilterWheelBase, bool, int>(this, &FilterWheelBase::DoFilterWheelMove, position),
        true);
    return accepted ? ControlResult::Success : ControlResult::Failed;
}

void FilterWheelBase::SetWheelDelayedGoTo(int position)
{
    delayedGoTo_.store(position);
}

int FilterWheelBase::GetWheelDelayedGoTo() const
{
    return delayedGoTo_.load();
}

void FilterWheelBase::Suspend()
{
    mode_.Suspend();
}

void FilterWheelBase::Resume()
{
    mode_.Resume();
}

void FilterWheelBase::Shutdown(bool wait)
{
    worker_.Shutdown(false);
    if (wait)
        WaitForShutdown();
}

void FilterWheelBase::WaitForShutdown()
{
    worker_.WaitForShutdown();
}

void FilterWheelBase::StartUpdating()
{
    started_.store(true);
}

void FilterWheelBase::StopAndJoin()
{
    worker_.Join();
}

void FilterWheelBase::StoreWheelInfo(int positions, int moving, int current, int target)
{
    ScopedLock<VexaLock> hold(cacheLock_);
    positions_ = positions;
    moving_ = moving;
    current_ = current;
    target_ = target;
    status_ = ControlResult::Success;
}

void FilterWheelBase::StartPolling(int positions, int moving, int current, int target)
{
    // The order matters: the family's first reading fills the cache, the refresh then repeats it
    // under the I/O lock, and the mode is started before the thread that will consult it.
    StoreWheelInfo(positions, moving, current, target);
    ICameraIO::PerformAction(io_, refresh_.get(), false);
    mode_.Start();
    worker_.Start([this] { ThreadMain(); });
}

void FilterWheelBase::ThreadMain()
{
    for (int wait = 0; wait < StartWaits; ++wait) {
        if (!worker_.ShouldRun())
            return;
        worker_.PauseWhileRunning(WaitMs);
    }
    while (!started_.load()) {
        // The stop test follows every sleep, so a wheel whose camera never calls StartUpdating can
        // still be joined.
        ThreadSleeper::SleepMS(WaitMs);
        if (!worker_.ShouldRun())
            return;
    }
    while (worker_.ShouldRun()) {
        ThreadPass();
        worker_.PauseWhileRunning(WaitMs);
    }
}

void FilterWheelBase::ThreadPass()
{
    // Advance moves the mode on as well as reporting it, so it must be called exactly once per
    // pass. In any state but Running the pass does no I/O and skips its sleep, leaving the wait in
    // ThreadMain to pace the loop.
    if (mode_.Advance() != UpdateState::Running)
        return;
    ICameraIO::PerformAction(io_, refresh_.get(), false);
    ThreadSleeper::SleepMS(PassSleepMs);
}

}   // namespace VexaCore
