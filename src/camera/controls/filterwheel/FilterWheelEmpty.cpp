/*
 * Gives callers a wheel object that they can use without a null test when the camera has no wheel.
 * Every call returns at once with a fixed answer and keeps no state.
 */
#include "camera/controls/filterwheel/FilterWheelEmpty.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"

namespace VexaCore {

// constinit makes the compiler reject any run-time initialisation, so other static initialisers
// can use App whatever their order.
constinit FilterWheelEmpty FilterWheelEmpty::App;

bool FilterWheelEmpty::HasFilterWheel() const
{
    return false;
}

int FilterWheelEmpty::FilterWheelInfo(int* positions, int* moving, int* current, int* target)
{
    SetOut(positions, 0);
    SetOut(moving, 0);
    SetOut(current, 0);
    SetOut(target, 0);
    return ControlResult::NoFunction;
}

int FilterWheelEmpty::FilterWheelMove(int)
{
    return ControlResult::NoFunction;
}

void FilterWheelEmpty::SetWheelDelayedGoTo(int)
{}

int FilterWheelEmpty::GetWheelDelayedGoTo() const
{
    return 0;
}

void FilterWheelEmpty::Suspend()
{}

void FilterWheelEmpty::Resume()
{}

void FilterWheelEmpty::Shutdown(bool)
{}

void FilterWheelEmpty::WaitForShutdown()
{}

void FilterWheelEmpty::StartUpdating()
{}

}   // namespace VexaCore
