/*
 * Stands in as a wheel that drives nothing, with only the presence flag able to change what it
 * answers.
 */
#include "camera/controls/filterwheel/FilterWheelTestCamera.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

bool FilterWheelTestCamera::HasFilterWheel() const
{
    return hasWheel_;
}

int FilterWheelTestCamera::FilterWheelInfo(int*, int*, int*, int*)
{
    return ControlResult::NotImplemented;
}

int FilterWheelTestCamera::FilterWheelMove(int)
{
    return ControlResult::NotImplemented;
}

void FilterWheelTestCamera::SetWheelDelayedGoTo(int)
{}

int FilterWheelTestCamera::GetWheelDelayedGoTo() const
{
    // This is the result code 3, not a stored position, so a caller must not take it as a pending
    // move.
    return ControlResult::NotImplemented;
}

void FilterWheelTestCamera::Suspend()
{}

void FilterWheelTestCamera::Resume()
{}

void FilterWheelTestCamera::Shutdown(bool)
{}

void FilterWheelTestCamera::WaitForShutdown()
{}

void FilterWheelTestCamera::StartUpdating()
{}

}   // namespace VexaCore
