/*
 * Supplies the transport step for the inherited relay sequences: each code becomes one command on
 * channel_, sent unchanged.
 */
#include "camera/controls/guiding/GuidingControlSonySci.h"

#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

GuidingControlSonySci::GuidingControlSonySci(ICameraIO* io, ISciCamDevice* channel)
    : GuidingControlRelayCommands(io), channel_(channel)
{}

void GuidingControlSonySci::SendRelayCommand(int code)
{
    channel_->SendCommand(code);
}

}   // namespace VexaCore
