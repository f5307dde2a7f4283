#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/GuidingControlBase.h"

namespace VexaCore {

class IBrivoConfig;
class IKvDevice;

// The guide port of the Brivo family: the four relays are bits 0 to 3 of the camera's
// configuration byte, which is written to register 2 after every change. The byte's other bits
// belong to the camera's other parts and are kept. The register device and the configuration
// are borrowed from the camera; the configuration is changed only under the I/O lock.
class VEXA_API GuidingControlBrivo : public GuidingControlBase
{
public:
    static constexpr int ConfigRegister = 2;
    static constexpr int RelayBits = 0xF;

    GuidingControlBrivo(ICameraIO* io, IKvDevice* registers, IBrivoConfig* config);

protected:
    void DoGuide(int direction) override;
    void DoGuidePort(int bits) override;
    void DoStopPulse(int direction) override;
    void DoStopGuiding() override;

private:
    void WriteConfig();

    IKvDevice* registers_;
    IBrivoConfig* config_;
};

}   // namespace VexaCore
