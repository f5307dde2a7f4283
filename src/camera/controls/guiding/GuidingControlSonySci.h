#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlBase.h"

namespace VexaCore {

class ISciCamDevice;

// The guide port of the SonySci family: the relay commands of GuidingControlStandard (0x14 + d,
// 0x18, 5 ms between the steps of a port change) as opcodes on the "CMD" channel. The channel
// is borrowed from the camera.
class VEXA_API GuidingControlSonySci : public GuidingControlBase
{
public:
    static constexpr int CloseRelayOpcode = 0x14;
    static constexpr int OpenAllOpcode = 0x18;
    static constexpr int PortStepMs = 5;

    GuidingControlSonySci(ICameraIO* io, ISciCamDevice* channel);

protected:
    void DoGuide(int direction) override;
    void DoGuidePort(int bits) override;
    void DoStopGuiding() override;

private:
    ISciCamDevice* channel_;
};

}   // namespace VexaCore
