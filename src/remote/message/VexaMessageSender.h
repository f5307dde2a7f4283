#pragma once

#include <memory>

#include "VexaExport.h"
#include "remote/message/IBytesSender.h"
#include "remote/message/IVexaMessageSender.h"

namespace VexaCore {

// Writes a message's frame to a byte sender (borrowed). A payload of up to 1000 bytes is
// copied with its header and footer into a staging buffer (owned, replaced only when a frame
// does not fit) and goes as one piece, so that it leaves in one send; a larger payload (image
// data) goes as three pieces, the payload straight from the message without a copy. The byte
// sender's results are ignored: the connection below reports and handles its own failures.
// Nothing here locks: the owner sends from one thread at a time.
class VEXA_API VexaMessageSender : public IVexaMessageSender
{
public:
    static constexpr int SinglePieceMaxPayload = 1000;

    explicit VexaMessageSender(IBytesSender* sender);
    VexaMessageSender(const VexaMessageSender&) = delete;
    VexaMessageSender& operator=(const VexaMessageSender&) = delete;

    void Send(const IVexaMessage* message) override;

private:
    IBytesSender* sender_;
    int stagingCapacity_ = 0;
    std::unique_ptr<char[]> staging_;
};

}   // namespace VexaCore
