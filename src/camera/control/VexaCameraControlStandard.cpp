/*
 * Turns the base class's sensor steps into numbered commands on the borrowed sender. The read-out
 * is the only step with a packed argument: it gathers the exposure record, the per-read-out
 * details and the fixed offsets into one 13-byte frame. Sends are not checked here.
 */
#include "camera/control/VexaCameraControlStandard.h"

#include "camera/control/ReadOutBytes.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/IFX2Device.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

VexaCameraControlStandard::VexaCameraControlStandard(IVexaCameraDetails* details, ICameraIO* io,
                                                     ICommandSender* sender, IFX2Device* fx2,
                                                     int32_t xOffset, int32_t yOffset)
    : VexaCameraControlBase(details, io),
      sender_(sender),
      fx2_(fx2),
      xOffset_(xOffset),
      yOffset_(yOffset)
{}

void VexaCameraControlStandard::DoClearCCD(bool)
{
    sender_->SendCommand(ClearCommand1);
    sender_->SendCommand(ClearCommand2);
}

void VexaCameraControlStandard::DoClearVReg()
{
    sender_->SendCommand(ClearVRegCommand);
}

void VexaCameraControlStandard::DoEnableAmplifier(bool on)
{
    sender_->SendCommandByte(AmplifierCommand, on ? 1 : 0);
}

bool VexaCameraControlStandard::DoSendReadCCD(const ReadCCDDetails& details)
{
    using namespace ReadOutBytes;
    const IVexaCameraExposureDetails* e = details.GetExposureDetails();
    // A raw argument is its byte count followed by the bytes.
    unsigned char raw[1 + ReadOutLength] = {ReadOutLength};
    unsigned char* b = raw + 1;
    // Time and bins get one byte each, so only the low eight bits go out: a truncated time of 300
    // is sent as 44.
    b[0] = static_cast<unsigned char>(details.GetTruncatedTime() & 0xFF);
    b[1] = static_cast<unsigned char>(e->GetXBin() & 0xFF);
    b[2] = static_cast<unsigned char>(e->GetYBin() & 0xFF);
    PutLittle16(b + 3, e->GetXStart() + xOffset_);
    PutLittle16(b + 5, e->GetYStart() + yOffset_);
    // The window's end is sent, not its size. With a start of 0, a count of 100 and an offset of
    // 1, the frame carries 1 and 101.
    PutLittle16(b + 7, e->GetXStart() + e->GetXNum() + xOffset_);
    PutLittle16(b + 9, e->GetYStart() + e->GetYNum() + yOffset_);
    b[11] = static_cast<unsigned char>((e->GetIsPreview() ? 0x01 : 0) |
                                       (e->GetInSubSampleMode() ? 0x02 : 0));
    // The three parts use separate bits, so adding them cannot carry. A triggered frame that is
    // not a bias frame gives 0x80 + 3 = 0x83.
    b[12] = static_cast<unsigned char>((e->GetIsOverSampled() ? 0x40 : 0) +
                                       (details.GetIsAwaitingTrigger() ? 0x80 : 0) +
                                       (details.GetIsBiasFrame() ? 0 : 3));
    sender_->SendCommandRaw(ReadOutCommand, raw);
    return true;
}

void VexaCameraControlStandard::DoCleanUpAfterCancel()
{
    fx2_->SetBit(CancelPin, false);
}

}   // namespace VexaCore
