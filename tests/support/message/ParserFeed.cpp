/*
 * Runs a byte stream through the real parser and gathers what it delivered and logged.
 * DeliveryCollector hooks itself into the parser's event, and FeedParser ties parser, log and
 * collector together for one run.
 */
#include "support/message/ParserFeed.h"

#include "remote/message/StandardHandlerInfo.h"
#include "support/common/RecordingLog.h"

namespace VexaTest {

DeliveryCollector::DeliveryCollector(VexaCore::VexaMessageParser& parser)
{
    parser.MessageReceived()->Add(
        new VexaCore::StandardHandlerInfo<DeliveryCollector, VexaCore::IVexaMessage*>(
            this, &DeliveryCollector::OnMessage));
}

void DeliveryCollector::OnMessage(VexaCore::IVexaMessage* message)
{
    const VexaCore::IVexaMessageHeader* header = message->GetHeader();
    FrameDelivery d{header->GetClassID(), header->GetMethodID(), {}};
    const int length = message->GetDataLength();
    // A mismatch is noted but the frame is still recorded, so a test can see both.
    if (header->GetNmrBytes() != length || length < 0)
        consistent = false;
    if (length > 0)
        d.payload.assign(message->GetData(), message->GetData() + length);
    deliveries.push_back(std::move(d));
}

ParserRun FeedParser(const std::vector<char>& stream, const std::vector<int>& pieces,
                     int maxPayloadBytes)
{
    // Declared before the parser so that it is there for the parser's whole life.
    RecordingLog log;
    VexaCore::VexaMessageParser parser;
    parser.SetMaxPayloadBytes(maxPayloadBytes);
    DeliveryCollector collector(parser);
    size_t at = 0;
    for (int n : pieces) {
        // The sizes are not checked against the stream: a sum above its size would read past the
        // end.
        parser.AddData(stream.data() + at, n);
        at += static_cast<size_t>(n);
    }
    return {std::move(collector.deliveries), log.Lines(), collector.consistent};
}

}   // namespace VexaTest
