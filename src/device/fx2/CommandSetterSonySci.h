#pragma once

#include "VexaExport.h"
#include "device/fx2/CommandSetterStandard.h"

namespace VexaCore {

// Frames of the SonySci family: the ASCII prefix "CMD", and a zero byte after a bare command
// and after a byte argument, so that no frame is shorter than the camera's decoder expects.
// Everything else is laid out as the standard frames.
class VEXA_API CommandSetterSonySci : public CommandSetterStandard
{
public:
    CommandSetterSonySci();

    bool SetCommand(int command) override;
    bool SetCommandByte(int command, int byte) override;
};

} // namespace VexaCore
