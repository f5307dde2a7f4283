#include "camera/control/VexaCameraControlSonySci.h"

#include "camera/control/SciCamReadOut.h"
#include "device/fx2/ISPIDevice.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

VexaCameraControlSonySci::VexaCameraControlSonySci(IVexaCameraDetails* details, ICameraIO* io,
                                                   ISciCamDevice* sciCam, ICommandSender* sender,
                                                   ISPIDevice* spi)
    : VexaCameraControlBase(details, io), sciCam_(sciCam), sender_(sender), spi_(spi)
{}

void VexaCameraControlSonySci::DoClearCCD(bool)
{
    sciCam_->Command(ClearOpcode, nullptr, 0, nullptr, 0);
}

void VexaCameraControlSonySci::DoClearVReg()
{
    sciCam_->Command(ClearVRegOpcode, nullptr, 0, nullptr, 0);
}

void VexaCameraControlSonySci::DoEnableAmplifier(bool on)
{
    const unsigned char payload[2] = {static_cast<unsigned char>(on ? 1 : 0), 0};
    sciCam_->Command(AmplifierOpcode, payload, sizeof payload, nullptr, 0);
}

bool VexaCameraControlSonySci::DoSendReadCCD(const ReadCCDDetails& details)
{
    unsigned char payload[SciCamReadOut::PayloadLength];
    SciCamReadOut::Build(details, details.GetIsAwaitingTrigger() ? 0xC3 : 0x43, payload);
    return sciCam_->Command(SciCamReadOut::Opcode, payload, sizeof payload, nullptr, 0);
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
