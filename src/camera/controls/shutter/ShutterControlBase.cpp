/*
 * Puts a capability check and the camera I/O lock in front of the device steps that a derived
 * class supplies. Each public operation tests its flag first, then wraps the matching Do... member
 * in an action or task and hands it to ICameraIO. Actions return nothing, so Success means that
 * the step was handed over, not that the shutter moved.
 */
#include "camera/controls/shutter/ShutterControlBase.h"

#include "camera/controls/ControlResult.h"
#include "core/deferred/Action.h"
#include "core/deferred/Action1.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task.h"

namespace VexaCore {

ShutterControlBase::ShutterControlBase(bool canControl, bool canSetSpeed, ICameraIO* io)
    : canControl_(canControl), canSetSpeed_(canSetSpeed), io_(io), speedTask_(MakeSpeedTask())
{}

ShutterControlBase::ShutterControlBase(const ShutterControlBase& other)
    : IShutterControl(other),
      canControl_(other.canControl_),
      canSetSpeed_(other.canSetSpeed_),
      io_(other.io_),
      speedTask_(MakeSpeedTask())
{}

ShutterControlBase& ShutterControlBase::operator=(const ShutterControlBase& other)
{
    // The task stays this object's own: it is bound to this, not to the source.
    canControl_ = other.canControl_;
    canSetSpeed_ = other.canSetSpeed_;
    io_ = other.io_;
    return *this;
}

ShutterControlBase::~ShutterControlBase() = default;

std::unique_ptr<ITask<int>> ShutterControlBase::MakeSpeedTask()
{
    // Only the member's address is stored here, during construction. The call comes later and is
    // virtual, so it reaches the derived class's step.
    return std::make_unique<Task<ShutterControlBase, int>>(this,
                                                           &ShutterControlBase::DoGetShutterSpeed);
}

bool ShutterControlBase::CanControlShutter() const
{
    return canControl_;
}

int ShutterControlBase::OpenShutter()
{
    if (!canControl_)
        return ControlResult::NoFunction;
    // The final true gives the new action away to be deleted; this object keeps no pointer to it.
    ICameraIO::PerformAction(
        io_, new Action<ShutterControlBase>(this, &ShutterControlBase::DoOpenShutter), true);
    return ControlResult::Success;
}

int ShutterControlBase::CloseShutter()
{
    if (!canControl_)
        return ControlResult::NoFunction;
    ICameraIO::PerformAction(
        io_, new Action<ShutterControlBase>(this, &ShutterControlBase::DoCloseShutter), true);
    return ControlResult::Success;
}

bool ShutterControlBase::CanSetShutterSpeed() const
{
    return canSetSpeed_;
}

int ShutterControlBase::GetShutterSpeed() const
{
    if (!canSetSpeed_)
        return -1;
    // The false keeps the task alive for the next call. It was bound to a non-const this in the
    // constructor, which lets this const method run the non-const step.
    return ICameraIO::PerformTask(io_, speedTask_.get(), false);
}

int ShutterControlBase::SetShutterSpeed(int speed)
{
    if (!canSetSpeed_)
        return ControlResult::NoFunction;
    ICameraIO::PerformAction(
        io_,
        new Action1<ShutterControlBase, int>(this, &ShutterControlBase::DoSetShutterSpeed, speed),
        true);
    return ControlResult::Success;
}

}   // namespace VexaCore
