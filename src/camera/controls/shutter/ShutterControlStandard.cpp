/*
 * Turns the steps that ShutterControlBase runs under the I/O lock into single-word camera
 * commands; the capability flags have been checked before a step gets here.
 */
#include "camera/controls/shutter/ShutterControlStandard.h"

#include <algorithm>

#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

ShutterControlStandard::ShutterControlStandard(ICameraIO* io, ICommandDevice* commands,
                                               bool canControl, bool canSetSpeed)
    : ShutterControlBase(canControl, canSetSpeed, io), commands_(commands)
{}

void ShutterControlStandard::DoOpenShutter()
{
    commands_->SendCommandWord(ShutterCommand, 1);
}

void ShutterControlStandard::DoCloseShutter()
{
    commands_->SendCommandWord(ShutterCommand, 0);
}

int ShutterControlStandard::DoGetShutterSpeed()
{
    return -1;
}

void ShutterControlStandard::DoSetShutterSpeed(int speed)
{
    // A speed of 0 goes out as 1 and 500 as 200, without telling the caller.
    commands_->SendCommandWord(SpeedCommand, std::clamp(speed, MinSpeed, MaxSpeed));
}

}   // namespace VexaCore
