/*
 * Supplies the command-device steps that GPIOControlBase runs under the I/O lock, turning the
 * device's success flag into Success or NoValidReply. The setters pass their word whole; the read
 * assembles its two words here.
 */
#include "camera/controls/gpio/GPIOControlStandard.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

GPIOControlStandard::GPIOControlStandard(ICameraIO* io, ICommandDevice* commands)
    : GPIOControlBase(io), commands_(commands)
{}

int GPIOControlStandard::DoGetGpioInformation(int* first, int* second)
{
    unsigned char reply[4] = {};
    if (!commands_->SendCommandRead(InformationCommand, reply, sizeof reply, -1))
        return ControlResult::NoValidReply;
    // Low byte first, the reverse of the SonySci order: reply bytes 0x34, 0x12 give 0x1234. A
    // failed read has already returned, leaving both outputs alone.
    SetOut(first, reply[0] | reply[1] << 8);
    SetOut(second, reply[2] | reply[3] << 8);
    return ControlResult::Success;
}

int GPIOControlStandard::DoSetGpioDirection(int mask)
{
    return commands_->SendCommandWord(DirectionCommand, mask) ? ControlResult::Success
                                                              : ControlResult::NoValidReply;
}

int GPIOControlStandard::DoSetGpioValues(int values)
{
    return commands_->SendCommandWord(ValuesCommand, values) ? ControlResult::Success
                                                             : ControlResult::NoValidReply;
}

}   // namespace VexaCore
