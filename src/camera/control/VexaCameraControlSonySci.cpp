#include "camera/control/VexaCameraControlSonySci.h"

#include "camera/control/SciCamCommands.h"
#include "device/fx2/ISPIDevice.h"

namespace VexaCore {

VexaCameraControlSonySci::VexaCameraControlSonySci(IVexaCameraDetails* details, ICameraIO* io,
                                                   ISciCamDevice* sciCam, ICommandSender* sender,
                                                   ISPIDevice* spi)
    : VexaCameraControlBase(details, io), sciCam_(sciCam), sender_(sender), spi_(spi)
{}

void VexaCameraControlSonySci::DoClearCCD(bool)
{
    SciCamCommands::Clear(sciCam_);
}

void VexaCameraControlSonySci::DoClearVReg()
{
    SciCamCommands::ClearVReg(sciCam_);
}

void VexaCameraControlSonySci::DoEnableAmplifier(bool on)
{
    SciCamCommands::Amplifier(sciCam_, on);
}

bool VexaCameraControlSonySci::DoSendReadCCD(const ReadCCDDetails& details)
{
    return SciCamCommands::ReadOut(sciCam_, details, details.GetIsAwaitingTrigger() ? 0xC3 : 0x43);
}

void VexaCameraControlSonySci::DoCleanUpAfterCancel()
{
    // Two one-byte transfers of 0x00: the bytes the cameras have always received at this
    // point. The command bytes 0x0B and 0x0C that might be meant here are not sent, because no
    // camera has been seen to expect them and nothing reads the answer.
    const unsigned char zero[1] = {0x00};
    spi_->Transfer(zero, nullptr, 1);
    spi_->Transfer(zero, nullptr, 1);
}

}   // namespace VexaCore
