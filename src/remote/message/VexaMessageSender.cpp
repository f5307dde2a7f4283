/*
 * Writes a message as header, payload and footer, in that order, choosing between one send and
 * three by the payload's size. A message that lacks a part is dropped silently before anything is
 * sent, so the peer never sees the start of a frame that cannot be finished.
 */
#include "remote/message/VexaMessageSender.h"

#include <cstring>

#include "remote/message/VexaMessageFooter.h"
#include "remote/message/VexaMessageHeader.h"

namespace VexaCore {

VexaMessageSender::VexaMessageSender(IBytesSender* sender) : sender_(sender)
{}

void VexaMessageSender::Send(const IVexaMessage* message)
{
    if (sender_ == nullptr || message == nullptr || message->GetHeader() == nullptr ||
        message->GetFooter() == nullptr)
        return;
    constexpr int headerLength = VexaMessageHeader::HeaderBytesLength;
    constexpr int footerLength = VexaMessageFooter::FooterBytesLength;
    const char* header = message->GetHeader()->GetHeaderBytes();
    const char* footer = message->GetFooter()->GetFooterBytes();
    const char* payload = message->GetData();
    const int length = message->GetDataLength();
    // No frame can be written for a length that has no bytes behind it.
    if (length < 0 || (length > 0 && payload == nullptr))
        return;

    // A payload of exactly 1000 bytes still goes through staging; 1001 takes this branch. That
    // also bounds the staging buffer.
    if (length > SinglePieceMaxPayload) {
        sender_->SendData(header, headerLength);
        sender_->SendData(payload, length);
        sender_->SendData(footer, footerLength);
        return;
    }

    const int frameLength = headerLength + length + footerLength;
    // Growing discards the old contents, which is harmless because each frame is written from the
    // start.
    if (frameLength > stagingCapacity_) {
        staging_.reset(new char[static_cast<size_t>(frameLength)]);
        stagingCapacity_ = frameLength;
    }
    char* out = staging_.get();
    std::memcpy(out, header, headerLength);
    // An empty payload may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (length > 0)
        std::memcpy(out + headerLength, payload, static_cast<size_t>(length));
    std::memcpy(out + headerLength + length, footer, footerLength);
    sender_->SendData(out, frameLength);
}

}   // namespace VexaCore
