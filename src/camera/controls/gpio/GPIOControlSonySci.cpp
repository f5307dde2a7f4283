/*
 * Supplies the SonySci device steps that GPIOControlBase runs under the I/O lock. Both setters go
 * through SendWord, and words travel high byte first in either direction.
 */
#include "camera/controls/gpio/GPIOControlSonySci.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

GPIOControlSonySci::GPIOControlSonySci(ICameraIO* io, ISciCamDevice* channel)
    : GPIOControlBase(io), channel_(channel)
{}

int GPIOControlSonySci::DoGetGpioInformation(int* first, int* second)
{
    // The outputs are set after the exchange succeeds, so a failure leaves them alone. Reply bytes
    // 0x12, 0x34 give 0x1234.
    unsigned char reply[4] = {};
    if (!channel_->Command(InformationOpcode, nullptr, 0, reply, sizeof reply))
        return ControlResult::NoValidReply;
    SetOut(first, reply[0] << 8 | reply[1]);
    SetOut(second, reply[2] << 8 | reply[3]);
    return ControlResult::Success;
}

int GPIOControlSonySci::DoSetGpioDirection(int mask)
{
    return SendWord(DirectionOpcode, mask);
}

int GPIOControlSonySci::DoSetGpioValues(int values)
{
    return SendWord(ValuesOpcode, values);
}

int GPIOControlSonySci::SendWord(int opcode, int word)
{
    // Word 0x1234 is sent as 0x12, 0x34. The null reply of length 0 asks for no answer.
    const unsigned char payload[2] = {static_cast<unsigned char>(word >> 8 & 0xFF),
                                      static_cast<unsigned char>(word & 0xFF)};
    return channel_->Command(opcode, payload, sizeof payload, nullptr, 0)
        ? ControlResult::Success
        : ControlResult::NoValidReply;
}

}   // namespace VexaCore
