/*
 * Builds one frame at a time in the buffer inherited from CommandBase. Each builder resets the
 * frame first, so nothing of the previous command remains, then appends the command and its
 * argument in sending order.
 */
#include "device/fx2/CommandSetterStandard.h"

namespace VexaCore {

CommandSetterStandard::CommandSetterStandard(const unsigned char* prefix, int prefixLength)
    : CommandBase(prefix, prefixLength)
{
}

bool CommandSetterStandard::SetCommand(int command)
{
    Reset();
    PutByte(command);
    return true;
}

bool CommandSetterStandard::SetCommandByte(int command, int byte)
{
    Reset();
    PutByte(command);
    PutByte(byte);
    return true;
}

bool CommandSetterStandard::SetCommandWord(int command, int word)
{
    Reset();
    PutByte(command);
    PutWord(word);
    return true;
}

bool CommandSetterStandard::SetCommandWordSwap(int command, int word)
{
    Reset();
    PutByte(command);
    PutWordSwapped(word);
    return true;
}

bool CommandSetterStandard::SetCommandInt(int command, int value)
{
    Reset();
    PutByte(command);
    PutInt(value);
    return true;
}

bool CommandSetterStandard::SetCommandRaw(int command, const unsigned char* raw)
{
    Reset();
    // The 1 is the command byte. Checking the whole size before putting anything means that an
    // oversized argument is never written in part.
    if (!Fits(1 + RawLength(raw)))
        return Refuse();
    PutByte(command);
    PutRaw(raw);
    return true;
}

bool CommandSetterStandard::SetSerialExchange(int address, const unsigned char* exchange)
{
    // The qualified name is needed: an unqualified call would enter this override again without
    // end.
    return CommandBase::SetSerialExchange(address, exchange);
}

void CommandSetterStandard::ClearBuffer()
{
    CommandBase::ClearBuffer();
}

} // namespace VexaCore
