/*
 * Supplies the transport step for the inherited relay sequences: each code becomes one command on
 * commands_, sent unchanged.
 */
#include "camera/controls/guiding/GuidingControlStandard.h"

#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

GuidingControlStandard::GuidingControlStandard(ICameraIO* io, ICommandDevice* commands)
    : GuidingControlRelayCommands(io), commands_(commands)
{}

void GuidingControlStandard::SendRelayCommand(int code)
{
    commands_->SendCommand(code);
}

}   // namespace VexaCore
