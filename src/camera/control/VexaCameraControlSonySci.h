#pragma once

#include "VexaExport.h"
#include "camera/control/VexaCameraControlBase.h"

namespace VexaCore {

class ICommandSender;
class ISciCamDevice;
class ISPIDevice;

// The sensor commands of the SonySci family: those of the SciCam family on the "CMD" channel,
// with a read-out whose last byte says whether the camera waits for its trigger, and a
// clean-up after a cancel that clocks two single zero bytes on the SPI bus. The channel, the
// command sender (kept for the family's other parts, unused here) and the SPI device are
// borrowed from the camera.
class VEXA_API VexaCameraControlSonySci : public VexaCameraControlBase
{
public:
    VexaCameraControlSonySci(IVexaCameraDetails* details, ICameraIO* io, ISciCamDevice* sciCam,
                             ICommandSender* sender, ISPIDevice* spi);

protected:
    void DoClearCCD(bool dark) override;
    void DoClearVReg() override;
    void DoEnableAmplifier(bool on) override;
    bool DoSendReadCCD(const ReadCCDDetails& details) override;
    void DoCleanUpAfterCancel() override;

private:
    ISciCamDevice* sciCam_;
    ICommandSender* sender_;
    ISPIDevice* spi_;
};

}   // namespace VexaCore
