/*
 * Builds frames whose command and byte arguments each fill a 16-bit word, low byte first.
 * StartWith resets the buffer and puts the command, so it must come before any argument.
 */
#include "device/fx2/CommandSetterZelk.h"

namespace VexaCore {

namespace {
constexpr unsigned char kPrefix[] = {0x43, 0x00, 0x4D, 0x00, 0x44, 0x00};  // "CMD" in 16 bits
}

CommandSetterZelk::CommandSetterZelk() : CommandBase(kPrefix, sizeof kPrefix)
{
}

void CommandSetterZelk::StartWith(int command)
{
    Reset();
    PutByte(command);
    // CommandSenderZelk halves the length and drops an odd last byte. Without this zero a bare
    // command would be 7 bytes, sent as 3 words, and the command itself would be lost.
    PutByte(0);
}

bool CommandSetterZelk::SetCommand(int command)
{
    StartWith(command);
    return true;
}

bool CommandSetterZelk::SetCommandByte(int command, int byte)
{
    StartWith(command);
    // Command 0x12 with byte 0x05 gives 12 00 05 00 after the prefix.
    PutByte(byte);
    PutByte(0);
    return true;
}

bool CommandSetterZelk::SetCommandWord(int command, int word)
{
    StartWith(command);
    PutWord(word);
    return true;
}

bool CommandSetterZelk::SetCommandWordSwap(int command, int word)
{
    StartWith(command);
    PutWordSwapped(word);
    return true;
}

bool CommandSetterZelk::SetCommandInt(int command, int value)
{
    StartWith(command);
    PutInt(value);
    return true;
}

bool CommandSetterZelk::SetCommandRaw(int command, const unsigned char* raw)
{
    Reset();
    // The 2 covers the command and its padding byte. StartWith resets again, so the earlier Reset
    // serves only this check and the refusal.
    if (!Fits(2 + RawLength(raw)))
        return Refuse();
    StartWith(command);
    PutRaw(raw);
    return true;
}

bool CommandSetterZelk::SetSerialExchange(int address, const unsigned char* exchange)
{
    return CommandBase::SetSerialExchange(address, exchange);
}

void CommandSetterZelk::ClearBuffer()
{
    CommandBase::ClearBuffer();
}

} // namespace VexaCore
