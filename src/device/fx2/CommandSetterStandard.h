#pragma once

#include "VexaExport.h"
#include "device/fx2/CommandBase.h"
#include "device/fx2/ICommandSetter.h"

namespace VexaCore {

// Frames of the families that send plain bytes: prefix ("Vym" or none), the command byte, then
// the arguments packed without padding.
class VEXA_API CommandSetterStandard : public CommandBase, public ICommandSetter
{
public:
    CommandSetterStandard(const unsigned char* prefix, int prefixLength);

    bool SetCommand(int command) override;
    bool SetCommandByte(int command, int byte) override;
    bool SetCommandWord(int command, int word) override;
    bool SetCommandWordSwap(int command, int word) override;
    bool SetCommandInt(int command, int value) override;
    bool SetCommandRaw(int command, const unsigned char* raw) override;
    bool SetSerialExchange(int address, const unsigned char* exchange) override;
    void ClearBuffer() override;
};

} // namespace VexaCore
