/*
 * Drives the guide relays through actions run under the camera I/O lock and tracks what is being
 * guided in an atomic state. The public methods check their arguments, hand a virtual Do... step
 * to PerformAction and then record the new state. A pulse differs: DoTimedPulse sets the state
 * itself, from inside the action, so readers can see the direction while the relay is closed.
 */
#include "camera/controls/guiding/GuidingControlBase.h"

#include "camera/controls/ControlResult.h"
#include "core/deferred/Action.h"
#include "core/deferred/Action1.h"
#include "core/deferred/Action2.h"
#include "core/deferred/ICameraIO.h"
#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

namespace {

bool IsDirection(int direction)
{
    return direction >= 0 && direction < GuidingControlBase::Directions;
}

}   // namespace

GuidingControlBase::GuidingControlBase(ICameraIO* io) : io_(io)
{}

// Written out because std::atomic cannot be copied; the state's value is loaded and stored
// instead.
GuidingControlBase::GuidingControlBase(const GuidingControlBase& other)
    : IGuidingControl(other), io_(other.io_), state_(other.state_.load())
{}

GuidingControlBase& GuidingControlBase::operator=(const GuidingControlBase& other)
{
    io_ = other.io_;
    state_.store(other.state_.load());
    return *this;
}

int GuidingControlBase::Guide(int direction)
{
    if (!IsDirection(direction))
        return ControlResult::BadArgument;
    ICameraIO::PerformAction(
        io_, new Action1<GuidingControlBase, int>(this, &GuidingControlBase::DoGuide, direction),
        true);
    state_.store(direction);
    return ControlResult::Success;
}

int GuidingControlBase::GuidePort(int bits)
{
    if (bits < 0 || bits > MaxPortBits)
        return ControlResult::BadArgument;
    // The range check comes first, so bad bits are refused even while the port is disabled. In
    // that state the call reports success without moving a relay.
    if (state_.load() == PortDisabled)
        return ControlResult::Success;
    ICameraIO::PerformAction(
        io_, new Action1<GuidingControlBase, int>(this, &GuidingControlBase::DoGuidePort, bits),
        true);
    // Port bits may name several relays, which a single direction cannot express, so the state
    // becomes Idle even when bits is non-zero.
    state_.store(Idle);
    return ControlResult::Success;
}

int GuidingControlBase::PulseGuide(int direction, int milliseconds)
{
    // A negative length would otherwise close the relay and open it again at once, and a caller
    // that computed it has a fault worth hearing about.
    if (!IsDirection(direction) || milliseconds < 0)
        return ControlResult::BadArgument;
    ICameraIO::PerformAction(io_,
                             new Action2<GuidingControlBase, int, int>(
                                 this, &GuidingControlBase::DoTimedPulse, direction, milliseconds),
                             true);
    return ControlResult::Success;
}

int GuidingControlBase::StopGuiding()
{
    ICameraIO::PerformAction(
        io_, new Action<GuidingControlBase>(this, &GuidingControlBase::DoStopGuiding), true);
    // This also replaces PortDisabled, so GuidePort acts again after a stop.
    state_.store(Idle);
    return ControlResult::Success;
}

bool GuidingControlBase::HasGuidePort() const
{
    return true;
}

int GuidingControlBase::GetGuideState() const
{
    return state_.load();
}

void GuidingControlBase::SetGuideState(int state)
{
    state_.store(state);
}

void GuidingControlBase::DoPulseGuide(int direction)
{
    DoGuide(direction);
}

void GuidingControlBase::DoStopPulse(int)
{
    DoStopGuiding();
}

// Runs inside the action that PulseGuide queued, so it calls the device steps directly. The state
// turns to Idle after the relay opens; a length of 0 still closes and opens it.
void GuidingControlBase::DoTimedPulse(int direction, int milliseconds)
{
    DoPulseGuide(direction);
    state_.store(direction);
    // The I/O lock stays held: the relay must open after exactly this time, not after whatever
    // traffic of the camera would otherwise get in first.
    ThreadSleeper::SleepMS(milliseconds);
    DoStopPulse(direction);
    state_.store(Idle);
}

}   // namespace VexaCore
