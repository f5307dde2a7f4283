#pragma once

#include "VexaExport.h"
#include "device/fx2/ICommand.h"

namespace VexaCore {

// Builds one family's command frames: the family prefix, a command byte and its arguments, in
// a fixed 40-byte frame. Every Set... operation starts again from the prefix. The frame holds
// the last command built until the next Set... or ClearBuffer, so that it can be sent again.
//
// A Set... operation answers false when its arguments do not fit into the frame; it then
// leaves an empty frame (length 0) rather than a truncated command.
class VEXA_API ICommandSetter : public virtual ICommand
{
public:
    virtual bool SetCommand(int command) = 0;
    virtual bool SetCommandByte(int command, int byte) = 0;
    virtual bool SetCommandWord(int command, int word) = 0;
    virtual bool SetCommandWordSwap(int command, int word) = 0;
    virtual bool SetCommandInt(int command, int value) = 0;
    // raw: a count n followed by n bytes; a null raw appends nothing.
    virtual bool SetCommandRaw(int command, const unsigned char* raw) = 0;
    // exchange: 8 bytes that follow the address byte unchanged.
    virtual bool SetSerialExchange(int address, const unsigned char* exchange) = 0;
    virtual void ClearBuffer() = 0;
};

} // namespace VexaCore
