#include "camera/control/VexaCameraControlSciCam.h"

#include "camera/control/SciCamReadOut.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

VexaCameraControlSciCam::VexaCameraControlSciCam(IVexaCameraDetails* details, ICameraIO* io,
                                                 ISciCamDevice* sciCam, ICommandSender* sender,
                                                 IFX2Device* fx2)
    : VexaCameraControlBase(details, io), sciCam_(sciCam), sender_(sender), fx2_(fx2)
{}

void VexaCameraControlSciCam::DoClearCCD(bool)
{
    sciCam_->Command(ClearOpcode, nullptr, 0, nullptr, 0);
}

void VexaCameraControlSciCam::DoClearVReg()
{
    sciCam_->Command(ClearVRegOpcode, nullptr, 0, nullptr, 0);
}

void VexaCameraControlSciCam::DoEnableAmplifier(bool on)
{
    const unsigned char payload[2] = {static_cast<unsigned char>(on ? 1 : 0), 0};
    sciCam_->Command(AmplifierOpcode, payload, sizeof payload, nullptr, 0);
}

bool VexaCameraControlSciCam::DoSendReadCCD(const ReadCCDDetails& details)
{
    unsigned char payload[SciCamReadOut::PayloadLength];
    SciCamReadOut::Build(details, details.GetIsBiasFrame() ? 0x00 : 0x02, payload);
    return sciCam_->Command(SciCamReadOut::Opcode, payload, sizeof payload, nullptr, 0);
}

void VexaCameraControlSciCam::DoCleanUpAfterCancel()
{
    fx2_->SetBit(CancelPin, false);
}

}   // namespace VexaCore
