#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlBase.h"

namespace VexaCore {

// The guide port of the families whose relays are camera commands, whatever carries them:
// 0x14 + d closes relay d, 0x18 opens all four. A port change opens them all, then closes each
// set bit in turn, 5 ms after the previous command (the wait runs inside the port change's
// action, under the I/O lock). A family gives the one step that sends a relay command.
class VEXA_API GuidingControlRelayCommands : public GuidingControlBase
{
public:
    static constexpr int CloseRelay = 0x14;
    static constexpr int OpenAll = 0x18;
    static constexpr int PortStepMs = 5;

    using GuidingControlBase::GuidingControlBase;

protected:
    void DoGuide(int direction) override;
    void DoGuidePort(int bits) override;
    void DoStopGuiding() override;

    // Sends one relay command (0x14 to 0x18) on the family's transport; its result is not used.
    virtual void SendRelayCommand(int code) = 0;
};

}   // namespace VexaCore
