#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlBase.h"

namespace VexaCore {

class ICommandDevice;

// The guide port of the FX2 families whose relays are camera commands: 0x14 + d closes relay d,
// 0x18 opens all four. A port change opens them all, then closes each set bit in turn, 5 ms
// after the previous command. The command device is borrowed from the camera.
class VEXA_API GuidingControlStandard : public GuidingControlBase
{
public:
    static constexpr int CloseRelayCommand = 0x14;
    static constexpr int OpenAllCommand = 0x18;
    static constexpr int PortStepMs = 5;

    GuidingControlStandard(ICameraIO* io, ICommandDevice* commands);

protected:
    void DoGuide(int direction) override;
    void DoGuidePort(int bits) override;
    void DoStopGuiding() override;

private:
    ICommandDevice* commands_;
};

}   // namespace VexaCore
