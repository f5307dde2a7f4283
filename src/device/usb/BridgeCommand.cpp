/*
 * Sends one command as a single bulk transfer of header plus payload and, when an answer is due,
 * reads one reply and copies its data out. Either transfer failing is logged and ends the call
 * with false, leaving the caller's input buffer unwritten.
 */
#include "device/usb/BridgeCommand.h"

#include <climits>
#include <cstring>
#include <vector>

#include "core/diagnostics/DebugHelper.h"
#include "device/usb/BulkCommandHeader.h"

namespace VexaCore {

bool BridgeCommand::Send(IBridgeCommandPipe& pipe, BridgeSequenceCounter& counter,
                         uint8_t command, bool replyWanted, uint8_t subCode, uint16_t value,
                         uint16_t value2, const unsigned char* out, unsigned char* in,
                         uint32_t outLength, uint32_t inLength, int timeout)
{
    // Lengths the buffers cannot back, or that no single transfer can carry, are refused
    // before anything reaches the bus.
    if ((outLength > 0 && out == nullptr) || (inLength > 0 && in == nullptr))
        return false;
    // Subtracting from INT_MAX avoids a sum that could wrap, and guarantees that the frame and
    // reply sizes fit the int casts below.
    if (outLength > static_cast<uint32_t>(INT_MAX - BulkCommandHeader::Size) ||
        inLength > static_cast<uint32_t>(INT_MAX - BulkCommandHeader::ReplyOverhead))
        return false;

    BulkCommandHeader header;
    header.command = command;
    // Taken after the checks, so a refused call uses no sequence number, while a failed write
    // does.
    header.sequence = counter.Next();
    header.replyWanted = replyWanted;
    header.subCode = subCode;
    header.value = value;
    header.value2 = value2;
    header.inLength = inLength;
    header.outLength = outLength;

    std::vector<unsigned char> frame(BulkCommandHeader::Size + static_cast<size_t>(outLength));
    header.Encode(frame.data());
    if (outLength > 0)
        std::memcpy(frame.data() + BulkCommandHeader::Size, out, outLength);

    if (!pipe.BulkWrite(BulkCommandHeader::CommandEndpoint, frame.data(),
                        static_cast<int>(frame.size()), static_cast<uint32_t>(timeout))) {
        DebugHelper::App()->WriteLine("VexaDeviceLibUSBBase::BulkWrite Failed!");
        return false;
    }
    // A wanted reply is read even when inLength is 0; the buffer then holds just ReplyOverhead
    // bytes and nothing is copied out.
    if (inLength == 0 && !replyWanted)
        return true;

    std::vector<unsigned char> reply(static_cast<size_t>(inLength) +
                                     BulkCommandHeader::ReplyOverhead);
    if (!pipe.BulkRead(BulkCommandHeader::ReplyEndpoint, reply.data(),
                       static_cast<int>(reply.size()), static_cast<uint32_t>(timeout))) {
        DebugHelper::App()->WriteLine("VexaDeviceLibUSBBase::BulkRead Failed!");
        return false;
    }
    if (inLength > 0)
        std::memcpy(in, reply.data() + BulkCommandHeader::AnswerOffset, inLength);
    return true;
}

} // namespace VexaCore
