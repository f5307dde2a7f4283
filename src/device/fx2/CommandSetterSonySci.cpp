/*
 * Extends the two shortest standard frames by a trailing zero byte.
 */
#include "device/fx2/CommandSetterSonySci.h"

namespace VexaCore {

namespace {
constexpr unsigned char kPrefix[] = {0x43, 0x4D, 0x44};  // "CMD"
}

CommandSetterSonySci::CommandSetterSonySci() : CommandSetterStandard(kPrefix, sizeof kPrefix)
{
}

bool CommandSetterSonySci::SetCommand(int command)
{
    CommandSetterStandard::SetCommand(command);
    // Must follow the base call, which resets the frame before filling it and would discard a byte
    // put earlier.
    PutByte(0);
    return true;
}

bool CommandSetterSonySci::SetCommandByte(int command, int byte)
{
    CommandSetterStandard::SetCommandByte(command, byte);
    PutByte(0);
    return true;
}

} // namespace VexaCore
