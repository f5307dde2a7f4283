#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlRelayCommands.h"

namespace VexaCore {

class ISciCamDevice;

// The guide port of the SonySci family: the relay commands of GuidingControlRelayCommands as
// opcodes on the "CMD" channel, without payload or answer. The channel is borrowed from the
// camera.
class VEXA_API GuidingControlSonySci : public GuidingControlRelayCommands
{
public:
    GuidingControlSonySci(ICameraIO* io, ISciCamDevice* channel);

protected:
    void SendRelayCommand(int code) override;

private:
    ISciCamDevice* channel_;
};

}   // namespace VexaCore
