#pragma once

#include "VexaExport.h"
#include "camera/control/VexaCameraControlBase.h"

namespace VexaCore {

class ICommandSender;
class IFX2Device;
class ISciCamDevice;

// The sensor commands of the SciCam family, sent on the "CMD" channel over SPI, plus the FX2
// pin that a cancelled download releases. The read-out answers whether its transfer went
// through. The channel, the command sender (kept for the family's other parts, unused here)
// and the FX2 device are borrowed from the camera.
class VEXA_API VexaCameraControlSciCam : public VexaCameraControlBase
{
public:
    static constexpr int CancelPin = 6;

    VexaCameraControlSciCam(IVexaCameraDetails* details, ICameraIO* io, ISciCamDevice* sciCam,
                            ICommandSender* sender, IFX2Device* fx2);

protected:
    void DoClearCCD(bool dark) override;
    void DoClearVReg() override;
    void DoEnableAmplifier(bool on) override;
    bool DoSendReadCCD(const ReadCCDDetails& details) override;
    void DoCleanUpAfterCancel() override;

private:
    ISciCamDevice* sciCam_;
    ICommandSender* sender_;
    IFX2Device* fx2_;
};

}   // namespace VexaCore
