/*
 * Does all wheel work on the caller's thread: a status query may first send a stored move, then
 * tries a refresh, then reports whatever values are held. The family's step passes its reading to
 * StoreWheelInfo, which also turns the answer from failed to success. Each object needs a refresh
 * action bound to itself, and that is why copying is written out by hand.
 */
#include "camera/controls/filterwheel/FilterWheelBaseKyr.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

namespace {
// Binds the action to the given wheel's address, so an action taken over from another wheel would
// refresh that other wheel.
std::unique_ptr<Action<FilterWheelBaseKyr>> RefreshOf(FilterWheelBaseKyr* wheel,
                                                      void (FilterWheelBaseKyr::*step)())
{
    return std::make_unique<Action<FilterWheelBaseKyr>>(wheel, step);
}
}   // namespace

FilterWheelBaseKyr::FilterWheelBaseKyr(ICameraIO* io, bool hasWheel)
    : io_(io),
      hasWheel_(hasWheel),
      refresh_(RefreshOf(this, &FilterWheelBaseKyr::DoUpdateFilterWheelInfo))
{}

FilterWheelBaseKyr::FilterWheelBaseKyr(const FilterWheelBaseKyr& other)
    : IFilterWheel(other),
      io_(other.io_),
      hasWheel_(other.hasWheel_),
      refresh_(RefreshOf(this, &FilterWheelBaseKyr::DoUpdateFilterWheelInfo))
{
    CopyValues(other);
}

// Only the refresh is left alone. It is given io_ at each call, so after an assignment it runs
// under the newly copied lock without being rebuilt.
FilterWheelBaseKyr& FilterWheelBaseKyr::operator=(const FilterWheelBaseKyr& other)
{
    if (this != &other) {
        io_ = other.io_;
        hasWheel_ = other.hasWheel_;
        CopyValues(other);   // the refresh stays this wheel's own
    }
    return *this;
}

FilterWheelBaseKyr::~FilterWheelBaseKyr() = default;

// Leaves out io_ and hasWheel_, which both callers copy themselves. A new status field must be
// added here or copies will lose it.
void FilterWheelBaseKyr::CopyValues(const FilterWheelBaseKyr& other)
{
    delayedGoTo_ = other.delayedGoTo_;
    statusRead_ = other.statusRead_;
    positions_ = other.positions_;
    moving_ = other.moving_;
    current_ = other.current_;
    target_ = other.target_;
}

bool FilterWheelBaseKyr::HasFilterWheel() const
{
    return hasWheel_;
}

int FilterWheelBaseKyr::FilterWheelInfo(int* positions, int* moving, int* current, int* target)
{
    // Any negative value means that no move is stored. The result of the move is not looked at and
    // the value is cleared either way, so a refused move is not tried again. The pause puts at
    // least 100 ms between the move and the status read below.
    if (delayedGoTo_ >= 0) {
        FilterWheelMove(delayedGoTo_);
        delayedGoTo_ = -1;
        ThreadSleeper::SleepMS(GoToPauseMs);
    }
    // A camera busy with a download keeps its lock for long: report the last values instead.
    ICameraIO::TryPerformAction(io_, refresh_.get(), TryBudgetMs);
    // If the refresh got no lock or read nothing, these are the earlier values. Before the first
    // good read they are 0, 0, -1 and -1, returned with Failed.
    SetOut(positions, positions_);
    SetOut(moving, moving_);
    SetOut(current, current_);
    SetOut(target, target_);
    return statusRead_ ? ControlResult::Success : ControlResult::Failed;
}

int FilterWheelBaseKyr::FilterWheelMove(int position)
{
    const bool accepted =
        ICameraIO::PerformTask(io_,
                               new Task1<FilterWheelBaseKyr, bool, int>(
                                   this, &FilterWheelBaseKyr::DoFilterWheelMove, position),
                               true);
    return accepted ? ControlResult::Success : ControlResult::Failed;
}

void FilterWheelBaseKyr::SetWheelDelayedGoTo(int position)
{
    delayedGoTo_ = position;
}

int FilterWheelBaseKyr::GetWheelDelayedGoTo() const
{
    return delayedGoTo_;
}

void FilterWheelBaseKyr::StoreWheelInfo(int positions, int moving, int current, int target)
{
    positions_ = positions;
    moving_ = moving;
    current_ = current;
    target_ = target;
    // Later failed refreshes do not clear this, so old values go on being reported as Success.
    // Only assignment from an unread wheel resets it.
    statusRead_ = true;
}

}   // namespace VexaCore
