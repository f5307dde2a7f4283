#pragma once

#include "VexaExport.h"
#include "device/fx2/CommandBase.h"
#include "device/fx2/ICommandSetter.h"

namespace VexaCore {

// Frames of the Zelk family, which travel as 16-bit words on the parallel bus: the prefix "CMD"
// as three 16-bit characters, the command byte padded to a word, then the arguments.
class VEXA_API CommandSetterZelk : public CommandBase, public ICommandSetter
{
public:
    CommandSetterZelk();

    bool SetCommand(int command) override;
    bool SetCommandByte(int command, int byte) override;
    bool SetCommandWord(int command, int word) override;
    bool SetCommandWordSwap(int command, int word) override;
    bool SetCommandInt(int command, int value) override;
    bool SetCommandRaw(int command, const unsigned char* raw) override;
    bool SetSerialExchange(int address, const unsigned char* exchange) override;
    void ClearBuffer() override;

private:
    // Prefix, then the command as one word.
    void StartWith(int command);
};

} // namespace VexaCore
