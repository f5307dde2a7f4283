/*
 * Reads a camera's answer through the family's DevRead and, if it is not complete, tries once more
 * after a recovery. The repeat relies on the sender still holding the frame that asked for the
 * answer.
 */
#include "device/fx2/DeviceReaderBase.h"

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ICommandSender.h"
#include "device/usb/IUSBError.h"
#include "device/usb/USBErrorEmpty.h"

namespace VexaCore {

DeviceReaderBase::DeviceReaderBase(ICommandSender* sender, IUSBError* usbError)
    : sender_(sender), usbError_(usbError != nullptr ? usbError : &USBErrorEmpty::App)
{
}

bool DeviceReaderBase::ReadUSB(unsigned char* buffer, int count, int* countRead)
{
    // Caller faults are refused before any traffic or recovery.
    if (count < 0 || (count > 0 && buffer == nullptr)) {
        if (countRead != nullptr)
            *countRead = -1;
        return false;
    }

    int got = DevRead(buffer, count);
    if (got != count) {
        DebugHelper::App()->WriteLine("*** DeviceReaderBase::ReadUSB - FAILED!!!");
        // Without a frame there is nothing to repeat, so the camera is not asked to recover.
        if (sender_ != nullptr && sender_->HasBuffer() && usbError_->USBRecoverFromError(false)) {
            // The send's result is not used; the second read alone decides, and its count replaces
            // the first.
            sender_->SendCommandBuffer();
            ThreadSleeper::SleepMS(RecoveryPauseMs);
            got = DevRead(buffer, count);
        }
    }
    if (countRead != nullptr)
        *countRead = got;
    if (got == 0)
        DebugHelper::App()->WriteLine("*** DeviceReaderBase::ReadUSB - NO BYTES!!");
    // A request for 0 bytes therefore returns false even though its count is right.
    return got > 0;
}

uint32_t DeviceReaderBase::GetResponse(unsigned char* buffer, int count)
{
    int got = 0;
    ReadUSB(buffer, count, &got);
    // A failure, -1, becomes 4294967295, so callers must compare with the count they asked for,
    // not test for non-zero.
    return static_cast<uint32_t>(got);
}

} // namespace VexaCore
