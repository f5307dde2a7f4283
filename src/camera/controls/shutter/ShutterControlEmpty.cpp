/*
 * Answers shutter requests with constants and touches no device. The codes are those
 * ShutterControlBase gives when its flags are off, so callers can treat a missing shutter and an
 * unsupported operation alike.
 */
#include "camera/controls/shutter/ShutterControlEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

constinit ShutterControlEmpty ShutterControlEmpty::App;

bool ShutterControlEmpty::CanControlShutter() const
{
    return false;
}

int ShutterControlEmpty::OpenShutter()
{
    return ControlResult::NoFunction;
}

int ShutterControlEmpty::CloseShutter()
{
    return ControlResult::NoFunction;
}

bool ShutterControlEmpty::CanSetShutterSpeed() const
{
    return false;
}

int ShutterControlEmpty::GetShutterSpeed() const
{
    return -1;
}

int ShutterControlEmpty::SetShutterSpeed(int)
{
    return ControlResult::NoFunction;
}

}   // namespace VexaCore
