/*
 * Carries out the base class's sensor steps by passing each to SciCamCommands on one borrowed
 * channel, with no state kept between calls.
 */
#include "camera/control/VexaCameraControlSciCam.h"

#include "camera/control/SciCamCommands.h"
#include "device/fx2/IFX2Device.h"

namespace VexaCore {

VexaCameraControlSciCam::VexaCameraControlSciCam(IVexaCameraDetails* details, ICameraIO* io,
                                                 ISciCamDevice* sciCam, ICommandSender* sender,
                                                 IFX2Device* fx2)
    : VexaCameraControlBase(details, io), sciCam_(sciCam), sender_(sender), fx2_(fx2)
{}

void VexaCameraControlSciCam::DoClearCCD(bool)
{
    SciCamCommands::Clear(sciCam_);
}

void VexaCameraControlSciCam::DoClearVReg()
{
    SciCamCommands::ClearVReg(sciCam_);
}

void VexaCameraControlSciCam::DoEnableAmplifier(bool on)
{
    SciCamCommands::Amplifier(sciCam_, on);
}

bool VexaCameraControlSciCam::DoSendReadCCD(const ReadCCDDetails& details)
{
    // A bias frame passes 0x00 and other frames 0x02. The transfer's own result is returned, so a
    // failed send reaches the base.
    return SciCamCommands::ReadOut(sciCam_, details, details.GetIsBiasFrame() ? 0x00 : 0x02);
}

void VexaCameraControlSciCam::DoCleanUpAfterCancel()
{
    fx2_->SetBit(CancelPin, false);
}

}   // namespace VexaCore
