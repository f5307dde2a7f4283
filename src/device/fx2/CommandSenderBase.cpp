/*
 * Sends command frames in two stages: the setter fills its buffer, then SendFrame delivers that
 * buffer through the family's DoSendCommand. The frame stays with the setter between calls, so
 * SendCommandBuffer can repeat it, which DeviceReaderBase uses after a failed read. Each new build
 * replaces what a repeat would send, so callers must not interleave.
 */
#include "device/fx2/CommandSenderBase.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/fx2/ICommandSetter.h"
#include "device/usb/IUSBError.h"
#include "device/usb/USBErrorEmpty.h"

namespace VexaCore {

CommandSenderBase::CommandSenderBase(ICommandSetter* setter, IUSBError* usbError)
    : setter_(setter), usbError_(usbError != nullptr ? usbError : &USBErrorEmpty::App)
{
}

// Defined here because deleting the owned setter needs the full ICommandSetter type, which the
// header only declares.
CommandSenderBase::~CommandSenderBase() = default;

void CommandSenderBase::AdoptSetter()
{
    // Without this check a second call would reset the pointer to the object it already holds,
    // deleting the setter while setter_ still uses it.
    if (ownedSetter_ == nullptr)
        ownedSetter_.reset(setter_);
}

bool CommandSenderBase::SendCommand(int command)
{
    return SendBuilt(setter_->SetCommand(command));
}

bool CommandSenderBase::SendCommandByte(int command, int byte)
{
    return SendBuilt(setter_->SetCommandByte(command, byte));
}

bool CommandSenderBase::SendCommandWord(int command, int word)
{
    return SendBuilt(setter_->SetCommandWord(command, word));
}

bool CommandSenderBase::SendCommandWordSwap(int command, int word)
{
    return SendBuilt(setter_->SetCommandWordSwap(command, word));
}

bool CommandSenderBase::SendCommandInt(int command, int value)
{
    return SendBuilt(setter_->SetCommandInt(command, value));
}

bool CommandSenderBase::SendCommandRaw(int command, const unsigned char* raw)
{
    return SendBuilt(setter_->SetCommandRaw(command, raw));
}

bool CommandSenderBase::SendCommandBuffer()
{
    return SendFrame();
}

bool CommandSenderBase::SendSerialExchange(int address, const unsigned char* exchange)
{
    return SendBuilt(setter_->SetSerialExchange(address, exchange));
}

bool CommandSenderBase::HasBuffer()
{
    return setter_->GetDataLength() > 0;
}

void CommandSenderBase::ClearBuffer()
{
    setter_->ClearBuffer();
}

bool CommandSenderBase::SendBuilt(bool built)
{
    // A refused frame is a failure of the caller's arguments, not an empty frame.
    return built && SendFrame();
}

bool CommandSenderBase::SendFrame()
{
    // An empty buffer counts as sent, with no traffic.
    if (setter_->GetDataLength() <= 0)
        return true;
    if (DoSendCommand(*setter_))
        return true;

    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("CommandSenderBase::SendCommand - Failed to send command!!");
    // With a family that tries 10 times per delivery, a dead link sees up to 20 attempts: 10
    // before the recovery and 10 after it.
    if (usbError_->USBRecoverFromError(true)) {
        log->WriteLine("CommandSenderBase::SendCommand - Recover OK!!");
        if (DoSendCommand(*setter_))
            return true;
        log->WriteLine("CommandSenderBase::SendCommand - Failed to send command 2!!");
    }
    // Reached both when the recovery fails and when the delivery after it fails.
    usbError_->SetUSBError(1);
    log->WriteLine("CommandSenderBase::SendCommand - Failed to send command 3!!");
    return false;
}

} // namespace VexaCore
