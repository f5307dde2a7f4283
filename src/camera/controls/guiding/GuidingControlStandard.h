#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlRelayCommands.h"

namespace VexaCore {

class ICommandDevice;

// The guide port of the FX2 families over their command device: the relay commands of
// GuidingControlRelayCommands as camera commands without argument. The command device is
// borrowed from the camera.
class VEXA_API GuidingControlStandard : public GuidingControlRelayCommands
{
public:
    GuidingControlStandard(ICameraIO* io, ICommandDevice* commands);

protected:
    void SendRelayCommand(int code) override;

private:
    ICommandDevice* commands_;
};

}   // namespace VexaCore
