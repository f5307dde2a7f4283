/*
 * Holds one pending overlap setting and hands it to the derived class as copies. The setters store
 * the values and raise the changed flag in one locked step; SendToCamera copies them and lowers
 * the flag in another, then runs the derived exchange through the camera I/O.
 */
#include "exposure/overlap/OverlappedExposureControlBase.h"

#include "core/deferred/Action.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task.h"
#include "core/threading/ScopedLock.h"

namespace VexaCore {

OverlappedExposureControlBase::OverlappedExposureControlBase(ICameraIO* io) : io_(io)
{}

void OverlappedExposureControlBase::SetNone()
{
    ScopedLock<VexaLock> hold(lock_);
    mode_ = OverlappedExposureMode::None;
    // Raised even if the mode was None already, so a repeated SetNone is sent again; several
    // before one send become a single exchange.
    changed_.store(true);
}

void OverlappedExposureControlBase::SetNormal(float ms)
{
    ScopedLock<VexaLock> hold(lock_);
    // The mode counts too: 10 ms after 10 ms is dropped, but 10 ms after SetShort is a change.
    if (mode_ == OverlappedExposureMode::Normal && normalMs_ == ms)
        return;
    normalMs_ = ms;
    mode_ = OverlappedExposureMode::Normal;
    changed_.store(true);
}

void OverlappedExposureControlBase::SetShort(int lines)
{
    ScopedLock<VexaLock> hold(lock_);
    if (mode_ == OverlappedExposureMode::Short && shortLines_ == lines)
        return;
    shortLines_ = lines;
    mode_ = OverlappedExposureMode::Short;
    changed_.store(true);
}

void OverlappedExposureControlBase::SendToCamera()
{
    OverlappedExposureMode mode;
    float ms;
    int lines;
    {
        ScopedLock<VexaLock> hold(lock_);
        if (!changed_.load())
            return;
        mode = mode_;
        ms = normalMs_;
        lines = shortLines_;
        // Lowered before the exchange; lowering it afterwards would wipe out a change made
        // meanwhile.
        changed_.store(false);
    }
    // The copies travel with the call; the control's lock is free while the I/O lock is taken.
    Action<OverlappedExposureControlBase> send(
        this, [mode, ms, lines](OverlappedExposureControlBase* self) {
            self->DoSendToCamera(mode, ms, lines);
        });
    ICameraIO::PerformAction(io_, &send, false);
}

float OverlappedExposureControlBase::GetShortGap()
{
    // This is the chosen mode, which the camera may not have been sent yet.
    const OverlappedExposureMode mode = Mode();
    Task<OverlappedExposureControlBase, float> gap(
        this, [mode](OverlappedExposureControlBase* self) { return self->DoGetShortGap(mode); });
    return ICameraIO::PerformTask(io_, &gap);
}

bool OverlappedExposureControlBase::HasOverlappedExposure(bool* out)
{
    ScopedLock<VexaLock> hold(lock_);
    // Runs under the control's lock, so an override that took the I/O lock would break the lock
    // order.
    return DoHasOverlappedExposure(out);
}

OverlappedExposureMode OverlappedExposureControlBase::Mode() const
{
    ScopedLock<VexaLock> hold(lock_);
    return mode_;
}

}   // namespace VexaCore
