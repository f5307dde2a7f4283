/*
 * Checks what the parser delivers and logs for given bytes: they go in through AddData, and a
 * collector attached to the parser records the messages that come out. A frame is a # byte, then
 * ClassID, MethodID and payload length as 4-byte little-endian values, then the payload and CR LF.
 * A table of streams covers delivery and recovery after damaged frames. The later tests cover the
 * payload buffer and its cap, Reset, listeners, the time since the last data and the factories.
 */
#include "remote/message/VexaMessageParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PlatformClock.h"
#include "remote/message/MessageParserEmpty.h"
#include "remote/message/MessageParserFactoryEmpty.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessageParserFactory.h"
#include "support/message/FrameBytes.h"
#include "support/message/ParserFeed.h"
#include "support/common/RecordingLog.h"
#include "support/message/ReferenceFrameParser.h"

using namespace VexaCore;
using VexaTest::FrameBytes;
using VexaTest::Frame;
using VexaTest::FrameDelivery;
using VexaTest::FromHex;
using VexaTest::Join;
using VexaTest::RawFrame;
using VexaTest::RecordingLog;
using Collector = VexaTest::DeliveryCollector;

namespace {

// Byte i is seed + 7 * i, cut to 8 bits: 'a' gives 97, 104, 111 and so on. As 7 is odd, all 256
// values appear before the pattern repeats, so a lost or shifted byte shows up in a comparison.
FrameBytes Filled(size_t n, char seed)
{
    FrameBytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    return b;
}

// The shortest frame, 15 bytes with no payload and ClassID 1. D gives the delivery expected for
// it.
FrameBytes F(int methodId)
{
    return Frame(1, methodId);
}
FrameDelivery D(int methodId)
{
    return {1, methodId, {}};
}

// A row's log is the complete list of lines in order, so an empty one means that nothing may be
// logged.
struct StreamCase
{
    const char* name;
    FrameBytes stream;
    std::vector<FrameDelivery> deliveries;
    std::vector<std::string> log;
};

// Each stream is fed whole and one byte per call; both must give exactly the deliveries and
// the log lines of the row.
TEST(VexaMessageParserTest, StreamsGiveTheirDeliveriesAndLogLines)
{
    // A parser that searched a payload for markers instead of counting its bytes would end the
    // frame at the 0D 0A in the middle.
    const FrameBytes inner = FromHex("23 0D 0A 23");
    const FrameBytes k1000 = Filled(1000, 'a');
    const FrameBytes k1001 = Filled(1001, 'b');
    // The stray # row shows how a good frame is lost. After the extra 23 the header is read one
    // byte late: ClassID comes from 23 01 00 00, which is 291 and allowed, and MethodID from 00 D6
    // 00 00, which is 54784 and refused. The rest of that frame holds no #, so it is skipped, and
    // the frame with MethodID 202 is the next one found.
    const StreamCase cases[] = {
        // Delivered.
        {"one empty frame", F(214), {D(214)}, {}},
        {"two frames", Join({F(214), F(202)}), {D(214), D(202)}, {}},
        {"garbage before a frame", Join({FromHex("78 79 7A 21 21"), F(214)}), {D(214)}, {}},
        {"ids 10,000 and 0", Frame(10000, 0), {{10000, 0, {}}}, {}},
        {"a # inside the header is data",
         FromHex("23 01 00 00 00 23 00 00 00 00 00 00 00 0D 0A"),
         {D(35)},
         {}},
        {"payload with # and footer bytes", Frame(1, 300, inner), {{1, 300, inner}}, {}},
        {"1000 bytes log nothing", Frame(1, 5, k1000), {{1, 5, k1000}}, {}},
        {"1001 bytes log LargeMessage", Frame(1, 5, k1001), {{1, 5, k1001}}, {"LargeMessage"}},
        // Dropped; the next frame arrives.
        {"ClassID 10,001", Join({Frame(10001, 1), F(202)}), {D(202)}, {}},
        {"ClassID -1", Join({RawFrame(0xFFFFFFFF, 1, 0, {}), F(202)}), {D(202)}, {}},
        {"ClassID 0x80000000", Join({RawFrame(0x80000000, 1, 0, {}), F(202)}), {D(202)}, {}},
        {"MethodID 10,001", Join({Frame(1, 10001), F(202)}), {D(202)}, {}},
        {"MethodID -1", Join({RawFrame(1, 0xFFFFFFFF, 0, {}), F(202)}), {D(202)}, {}},
        {"MethodID 0x80000000", Join({RawFrame(1, 0x80000000, 0, {}), F(202)}), {D(202)}, {}},
        {"NmrBytes -1", Join({RawFrame(1, 3, 0xFFFFFFFF, {}, false), F(202)}), {D(202)}, {}},
        {"footer LF CR", Join({RawFrame(1, 3, 0, FromHex("0A 0D"), false), F(202)}), {D(202)}, {}},
        {"footer CR X", Join({RawFrame(1, 3, 0, FromHex("0D 58"), false), F(202)}), {D(202)}, {}},
        {"bad footer after a payload",
         Join({RawFrame(1, 3, 2, FromHex("41 42 0D 0D"), false), F(202)}),
         {D(202)},
         {}},
        // A good frame is lost as well: the byte that resets is not looked at again.
        {"a stray # swallows the next frame", Join({FromHex("23"), F(214), F(202)}), {D(202)}, {}},
        {"a missing footer loses the next frame",
         Join({RawFrame(1, 4, 5, Filled(5, 'c'), false), F(214), F(202)}),
         {D(202)},
         {}},
        // Cap.
        {"a claim above the cap costs nothing",
         Join({RawFrame(1, 9, 0x7FFFFFFF, {}, false), F(214)}),
         {D(214)},
         {"LargeMessage refused 2147483647"}},
    };
    for (const StreamCase& c : cases) {
        for (const bool oneByteAtATime : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oneByteAtATime ? " (byte by byte)" : " (whole)"));
            RecordingLog log;
            VexaMessageParser parser;
            Collector collector(parser);
            // The byte is handed over from a loop copy that is gone after the call, so the parser
            // has to take what it needs before AddData returns.
            if (oneByteAtATime)
                for (char b : c.stream)
                    parser.AddData(&b, 1);
            else
                parser.AddData(c.stream.data(), static_cast<int>(c.stream.size()));
            EXPECT_EQ(collector.deliveries, c.deliveries);
            EXPECT_TRUE(collector.consistent);
            EXPECT_EQ(log.Lines(), c.log);

            // The model agrees with every row, so the chunking tests can trust it.
            VexaTest::ReferenceFrameParser model;
            model.Feed(c.stream);
            EXPECT_EQ(model.Deliveries(), c.deliveries);
            EXPECT_EQ(model.LogLines(), c.log);
        }
    }
}

TEST(VexaMessageParserTest, RefusedClaimsAllocateNothing)
{
    RecordingLog log;
    VexaMessageParser parser;
    Collector collector(parser);
    const FrameBytes huge = RawFrame(1, 9, 0x7FFFFFFF, {}, false);
    parser.AddData(huge.data(), static_cast<int>(huge.size()));
    // The header alone settles the refusal, before a buffer is made for the claimed size.
    EXPECT_EQ(parser.GetPayloadCapacity(), 0);

    // A cap of 16 takes a payload of 16 bytes and refuses one of 17. A refused frame's payload is
    // then scanned like garbage; the 17 bytes used here contain no # that could start a false
    // frame.
    parser.SetMaxPayloadBytes(16);
    const FrameBytes over = Frame(1, 2, Filled(17, 'x'));
    const FrameBytes within = Frame(1, 3, Filled(16, 'y'));
    parser.AddData(over.data(), static_cast<int>(over.size()));
    parser.AddData(within.data(), static_cast<int>(within.size()));
    // The buffer has exactly the size of the accepted frame, so the refused 17 did not enlarge it.
    EXPECT_EQ(parser.GetPayloadCapacity(), 16);
    ASSERT_EQ(collector.deliveries.size(), 1u);
    EXPECT_EQ(collector.deliveries[0].methodId, 3);
    EXPECT_EQ(
        log.Lines(),
        (std::vector<std::string>{"LargeMessage refused 2147483647", "LargeMessage refused 17"}));
}

TEST(VexaMessageParserTest, CapAcceptsOnlyPositiveValues)
{
    VexaMessageParser parser;
    // 256 MiB, that is 256 * 1024 * 1024 bytes.
    EXPECT_EQ(parser.GetMaxPayloadBytes(), 268435456);
    EXPECT_EQ(VexaMessageParser::DefaultMaxPayloadBytes, 268435456);
    // Zero and negative values are ignored and leave the earlier cap in force.
    parser.SetMaxPayloadBytes(0);
    parser.SetMaxPayloadBytes(-5);
    EXPECT_EQ(parser.GetMaxPayloadBytes(), 268435456);
    parser.SetMaxPayloadBytes(1);
    EXPECT_EQ(parser.GetMaxPayloadBytes(), 1);
    // The largest int is accepted too, so no positive length is over this cap.
    parser.SetMaxPayloadBytes(0x7FFFFFFF);
    EXPECT_EQ(parser.GetMaxPayloadBytes(), 0x7FFFFFFF);
}

// Memory runs out for any buffer above a limit.
class ShortOfMemoryParser : public VexaMessageParser
{
public:
    // Still allowed itself: 50 bytes succeed here and 500 fail.
    int limit = 100;

protected:
    // A null return is how a failed allocation reaches the parser, which has to handle it without
    // an exception.
    char* AllocatePayload(int count) override
    {
        return count > limit ? nullptr : VexaMessageParser::AllocatePayload(count);
    }
};

TEST(VexaMessageParserTest, AFailedAllocationKeepsTheOldBufferAndResets)
{
    RecordingLog log;
    ShortOfMemoryParser parser;
    Collector collector(parser);
    const FrameBytes small = Frame(1, 1, Filled(50, 's'));
    const FrameBytes large = Frame(1, 2, Filled(500, 'l'));
    const FrameBytes next = Frame(1, 3, Filled(40, 'n'));
    // After the failure the 500 payload bytes are scanned as garbage. They include # at offsets
    // 209 and 465, each followed by 2A 31 38 3F, a ClassID far above 10,000, so both false headers
    // are refused before the next frame begins.
    for (const FrameBytes* b : {&small, &large, &next})
        parser.AddData(b->data(), static_cast<int>(b->size()));
    // The first frame's buffer survives the failure, so the 40 bytes of the third frame fit into
    // it without another allocation.
    EXPECT_EQ(parser.GetPayloadCapacity(), 50);
    ASSERT_EQ(collector.deliveries.size(), 2u);
    EXPECT_EQ(collector.deliveries[0].methodId, 1);
    EXPECT_EQ(collector.deliveries[1], (FrameDelivery{1, 3, Filled(40, 'n')}));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"LargeMessage allocation failed 500"});
}

TEST(VexaMessageParserTest, TheBufferIsKeptAndAShorterFrameHasItsOwnBytes)
{
    RecordingLog log;
    VexaMessageParser parser;
    Collector collector(parser);
    const FrameBytes big = Frame(1, 1, Filled(2000, 'B'));
    const FrameBytes small = Frame(1, 2, Filled(10, 's'));
    parser.AddData(big.data(), static_cast<int>(big.size()));
    parser.AddData(small.data(), static_cast<int>(small.size()));
    // A shorter frame does not shrink the buffer. The delivery below must therefore take its
    // length from the frame, 10, and not from the capacity, or old bytes would follow the new
    // ones.
    EXPECT_EQ(parser.GetPayloadCapacity(), 2000);
    ASSERT_EQ(collector.deliveries.size(), 2u);
    EXPECT_EQ(collector.deliveries[1], (FrameDelivery{1, 2, Filled(10, 's')}));
}

TEST(VexaMessageParserTest, ResetDropsAHalfReadFrame)
{
    VexaMessageParser parser;
    Collector collector(parser);
    // The first 20 bytes are 13 of header and 7 of payload, which leaves 23 payload bytes and the
    // footer outstanding.
    const FrameBytes cut = Frame(1, 7, Filled(30, 'h'));
    parser.AddData(cut.data(), 20);   // header and part of the payload
    parser.Reset();
    const FrameBytes next = F(214);
    parser.AddData(next.data(), static_cast<int>(next.size()));
    EXPECT_EQ(collector.deliveries, std::vector<FrameDelivery>{D(214)});

    // Without the reset the new frame's bytes would be taken as the old frame's payload.
    VexaMessageParser unreset;
    Collector lost(unreset);
    unreset.AddData(cut.data(), 20);
    // The old frame still needs 25 bytes and this one brings only 15, so nothing is completed.
    unreset.AddData(next.data(), static_cast<int>(next.size()));
    EXPECT_TRUE(lost.deliveries.empty());
}

TEST(VexaMessageParserTest, ListenersRunInOrderAndAThrowingOneIsSwallowed)
{
    struct Listener
    {
        std::vector<int>* calls;
        int tag;
        bool throws;
        void OnMessage(IVexaMessage* m)
        {
            // Puts listener and message into one number: 1005 is the first listener with MethodID
            // 5. It is recorded before the throw, so the failing call counts as well.
            calls->push_back(tag * 1000 + m->GetHeader()->GetMethodID());
            if (throws)
                throw std::runtime_error("listener failed");
        }
    };
    std::vector<int> calls;
    Listener first{&calls, 1, true};
    Listener second{&calls, 2, false};
    VexaMessageParser parser;
    parser.MessageReceived()->Add(
        new StandardHandlerInfo<Listener, IVexaMessage*>(&first, &Listener::OnMessage));
    parser.MessageReceived()->Add(
        new StandardHandlerInfo<Listener, IVexaMessage*>(&second, &Listener::OnMessage));
    const FrameBytes stream = Join({F(5), F(6)});
    parser.AddData(stream.data(), static_cast<int>(stream.size()));
    // The exception stops neither the second listener for the same message nor the parsing of the
    // next frame in the same AddData call.
    EXPECT_EQ(calls, (std::vector<int>{1005, 2005, 1006, 2006}));
}

TEST(VexaMessageParserTest, EmptyAndNullInputDoNothing)
{
    VexaMessageParser parser;
    Collector collector(parser);
    const FrameBytes frame = F(214);
    // Stops inside the header, after the start byte, ClassID and two bytes of MethodID. The calls
    // that follow must leave this position alone, or the last 8 bytes would not complete the
    // frame.
    parser.AddData(frame.data(), 7);
    parser.AddData(nullptr, 5);
    parser.AddData(frame.data(), 0);
    parser.AddData(frame.data(), -3);
    parser.AddData(frame.data() + 7, static_cast<int>(frame.size()) - 7);
    EXPECT_EQ(collector.deliveries, std::vector<FrameDelivery>{D(214)});
}

TEST(VexaMessageParserTest, TimeSinceLastDataCountsFromTheLastAddData)
{
    int64_t nowNs = 5'000'000'000;
    // The override reads nowNs by reference, so adding to the variable moves the clock. It has to
    // be in place before the parser is built, because the time counts from construction until the
    // first AddData.
    Platform::ScopedCounterOverride clock([&] { return nowNs; });
    VexaMessageParser parser;
    // 250,000,000 ns are the 250 ms expected below.
    nowNs += 250'000'000;
    EXPECT_EQ(parser.TimeSinceLastData(), 250);
    parser.AddData(nullptr, 0);   // any call counts, even one without bytes
    EXPECT_EQ(parser.TimeSinceLastData(), 0);
    nowNs += 1'500'000'000;
    EXPECT_EQ(parser.TimeSinceLastData(), 1500);
}

TEST(VexaMessageParserTest, FactoriesHandOutParsers)
{
    VexaMessageParserFactory factory;
    // The caller owns what this factory creates, and each call gives a separate parser.
    std::unique_ptr<IMessageParser> parser(factory.Create());
    EXPECT_NE(dynamic_cast<VexaMessageParser*>(parser.get()), nullptr);
    std::unique_ptr<IMessageParser> other(factory.Create());
    EXPECT_NE(parser.get(), other.get());

    MessageParserFactoryEmpty emptyFactory;
    // Kept as a plain pointer: the object is shared, and a unique_ptr would delete it.
    IMessageParser* empty = emptyFactory.Create();
    EXPECT_EQ(empty, &MessageParserEmpty::App);
    EXPECT_EQ(emptyFactory.Create(), empty);   // the one process-wide object, never deleted
    const FrameBytes frame = F(214);
    // Nothing is delivered that could be checked; the call only has to return.
    empty->AddData(frame.data(), static_cast<int>(frame.size()));
}

}   // namespace
