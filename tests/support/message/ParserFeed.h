#pragma once

#include <string>
#include <vector>

#include "remote/message/IVexaMessage.h"
#include "remote/message/VexaMessageParser.h"
#include "support/message/ReferenceFrameParser.h"

namespace VexaTest {

// A parser listener that keeps a copy of every delivered frame, as a listener that outlives the
// call must. consistent stays true while every message's NmrBytes equals its GetDataLength().
class DeliveryCollector
{
public:
    explicit DeliveryCollector(VexaCore::VexaMessageParser& parser);
    void OnMessage(VexaCore::IVexaMessage* message);

    std::vector<FrameDelivery> deliveries;
    bool consistent = true;
};

struct ParserRun
{
    std::vector<FrameDelivery> deliveries;
    std::vector<std::string> log;   // what the parser logged meanwhile
    bool consistent = true;
};

// Feeds stream in pieces of the given sizes (summing to its size) to a fresh parser with the
// given cap, capturing its log lines with a RecordingLog.
ParserRun FeedParser(const std::vector<char>& stream, const std::vector<int>& pieces,
                     int maxPayloadBytes);

}   // namespace VexaTest
