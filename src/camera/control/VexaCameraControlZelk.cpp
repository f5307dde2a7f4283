/*
 * Turns the base class's sensor steps into commands on the borrowed command device, and ties the
 * shutter to the clear. The read-out packs the exposure record and the per-read-out details into
 * one 16-byte frame; nothing is kept from one step to the next.
 */
#include "camera/control/VexaCameraControlZelk.h"

#include "camera/control/ReadOutBytes.h"
#include "camera/controls/shutter/IShutterControl.h"
#include "device/fx2/ICommandDevice.h"
#include "device/fx2/IFX2Device.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

VexaCameraControlZelk::VexaCameraControlZelk(IVexaCameraDetails* details, ICameraIO* io,
                                             ICommandDevice* commands, IFX2Device* fx2,
                                             IShutterControl* shutter)
    : VexaCameraControlBase(details, io), commands_(commands), fx2_(fx2), shutter_(shutter)
{}

void VexaCameraControlZelk::DoClearCCD(bool dark)
{
    commands_->SendCommand(ClearCommand1);
    commands_->SendCommand(ClearCommand2);
    // A dark clear leaves the shutter as it is; it does not close it.
    if (!dark)
        shutter_->OpenShutter();
}

void VexaCameraControlZelk::DoClearVReg()
{
    commands_->SendCommand(ClearVRegCommand);
}

void VexaCameraControlZelk::DoEnableAmplifier(bool on)
{
    commands_->SendCommandByte(AmplifierCommand, on ? 1 : 0);
}

bool VexaCameraControlZelk::DoSendReadCCD(const ReadCCDDetails& details)
{
    using namespace ReadOutBytes;
    const IVexaCameraExposureDetails* e = details.GetExposureDetails();
    // A raw argument is its byte count followed by the bytes.
    unsigned char raw[1 + ReadOutLength] = {ReadOutLength};
    unsigned char* b = raw + 1;
    // Time and bins take two bytes each, low byte first, so a time of 300 (0x012C) goes out as
    // 0x2C, 0x01.
    PutLittle16(b + 0, details.GetTruncatedTime());
    PutLittle16(b + 2, e->GetXBin());
    PutLittle16(b + 4, e->GetYBin());
    PutLittle16(b + 6, e->GetXStart());
    PutLittle16(b + 8, e->GetYStart());
    // The window is sent as start and size, with no offset added, whereas the Standard control
    // sends start and end.
    PutLittle16(b + 10, e->GetXNum());
    PutLittle16(b + 12, e->GetYNum());
    b[14] = static_cast<unsigned char>((e->GetSwitchAmplifier() ? 0x40 : 0) +
                                       (details.GetIsBiasFrame() ? 0 : 3));
    // Each flag has its own bit, so they combine freely: an overlapped preview with no other flag
    // gives 0x01 | 0x08 = 0x09.
    b[15] = static_cast<unsigned char>(
        (e->GetIsPreview() ? 0x01 : 0) | (e->GetInSubSampleMode() ? 0x02 : 0) |
        (details.GetIsMicroExposure() ? 0x04 : 0) | (details.GetIsOverlapped() ? 0x08 : 0) |
        (e->GetInDarkMode() ? 0x10 : 0));
    commands_->SendCommandRaw(ReadOutCommand, raw);
    return true;
}

void VexaCameraControlZelk::DoCleanUpAfterCancel()
{
    fx2_->SetBit(CancelPin, false);
}

}   // namespace VexaCore
