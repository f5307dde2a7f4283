/*
 * Checks how a byte stream is cut into frames, keep-alives and violations, and how a reply frame
 * is laid out. A recording sink turns each callback into one line of text, so a table row can pair
 * a stream with the exact lines it should give. Every row is read twice, once in a single call and
 * once a byte at a time, and both readings must give the same lines, so the result may not depend
 * on where the input is split.
 */
#include "sim/remote/SimRemoteFrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/net/RawPeer.h"

using VexaSim::ISimRemoteFrameSink;
using VexaSim::SimRemoteFrame;
using VexaSim::SimRemoteFrameReader;
using VexaTest::RawBytes;
namespace Raw = VexaTest::Raw;

namespace {

// Renders everything the reader reports as one line per event, so a table row can state it.
class Transcript : public ISimRemoteFrameSink
{
public:
    void OnKeepAlive() override { events.push_back("!"); }
    void OnFrame(int classId, int methodId, std::vector<uint8_t> payload,
                 std::vector<uint8_t> raw) override
    {
        events.push_back("frame " + std::to_string(classId) + " " + std::to_string(methodId) +
                         " [" + Raw::ToHex(payload) + "] raw " + std::to_string(raw.size()));
    }
    void OnViolation(long long offset, std::vector<uint8_t> bytes, const char* reason) override
    {
        events.push_back(std::string("violation ") + reason + " @" + std::to_string(offset) +
                         " [" + Raw::ToHex(bytes) + "]");
    }
    // Needs a violation as the newest event, because it edits that line in place and would spoil a
    // frame or keep-alive line.
    void OnViolationBytes(const uint8_t* bytes, size_t count) override
    {
        // Extend the last violation's byte list, as the service's record does.
        std::string& last = events.back();
        // Drops the closing bracket so that the bytes can be appended inside it: "[78" plus "79"
        // becomes "[78 79]".
        last.pop_back();
        RawBytes more(bytes, bytes + count);
        // A list that is still empty ends in "[" here and takes no separating space.
        last += (last.back() == '[' ? "" : " ") + Raw::ToHex(more) + "]";
    }

    std::vector<std::string> events;
};

std::vector<std::string> ReadWhole(const RawBytes& stream)
{
    Transcript out;
    // Each reading gets its own reader, so violation offsets count from 0 again.
    SimRemoteFrameReader reader;
    reader.Feed(stream.data(), stream.size(), out);
    return out.events;
}

std::vector<std::string> ReadByteByByte(const RawBytes& stream)
{
    Transcript out;
    SimRemoteFrameReader reader;
    for (uint8_t byte : stream)
        reader.Feed(&byte, 1, out);
    return out.events;
}

struct Row
{
    const char* name;
    RawBytes stream;
    std::vector<std::string> events;
};

TEST(SimRemoteFrameReader, ReportsFramesKeepAlivesAndViolationsInStreamOrder)
{
    // "#" (23), then class id 1, method id 214 (D6) and payload length 0 as little-endian int32
    // values, then CR LF: 1 + 12 + 2 = 15 bytes.
    const RawBytes poll = Raw::Hex("23 01 00 00 00 D6 00 00 00 00 00 00 00 0D 0A");
    // The bad rows end in a good poll, which shows that reading recovers. The limits are probed
    // one step outside: 11 27 is 10001, and 01 00 10 00 is 1048577, one more than 1 MiB. A bad
    // length is reported after the 13 header bytes, without waiting for a payload. A "!" inside
    // garbage belongs to the violation and is no keep-alive.
    const std::vector<Row> rows = {
        {"empty poll", poll, {"frame 1 214 [] raw 15"}},
        {"payload", Raw::Frame(1, 202, Raw::Hex("03 00 00 00")), {"frame 1 202 [03 00 00 00] raw 19"}},
        {"keep-alives between frames", Raw::Concat({Raw::Text("!"), poll, Raw::Text("!!")}),
         {"!", "frame 1 214 [] raw 15", "!", "!"}},
        {"garbage, then resync at #", Raw::Concat({Raw::Text("xy!z"), poll}),
         {"violation garbage @0 [78 79 21 7A]", "frame 1 214 [] raw 15"}},
        {"class id 2", Raw::Concat({Raw::Frame(2, 214, {}), poll}),
         {"violation class id @0 [23 02 00 00 00 D6 00 00 00 00 00 00 00 0D 0A]",
          "frame 1 214 [] raw 15"}},
        {"method id above 10,000", Raw::Concat({Raw::Frame(1, 10001, {}), poll}),
         {"violation method id @0 [23 01 00 00 00 11 27 00 00 00 00 00 00 0D 0A]",
          "frame 1 214 [] raw 15"}},
        {"method id 10,000 and 0 are fine", Raw::Concat({Raw::Frame(1, 10000, {}), Raw::Frame(1, 0, {})}),
         {"frame 1 10000 [] raw 15", "frame 1 0 [] raw 15"}},
        {"negative length", Raw::Concat({Raw::Hex("23 01 00 00 00 D6 00 00 00 FF FF FF FF"), poll}),
         {"violation length @0 [23 01 00 00 00 D6 00 00 00 FF FF FF FF]", "frame 1 214 [] raw 15"}},
        {"length above 1 MiB", Raw::Concat({Raw::Hex("23 01 00 00 00 D6 00 00 00 01 00 10 00"), poll}),
         {"violation length @0 [23 01 00 00 00 D6 00 00 00 01 00 10 00]", "frame 1 214 [] raw 15"}},
        {"bad footer", Raw::Concat({Raw::Hex("23 01 00 00 00 D6 00 00 00 00 00 00 00 0A 0D"), poll}),
         {"violation footer @0 [23 01 00 00 00 D6 00 00 00 00 00 00 00 0A 0D]", "frame 1 214 [] raw 15"}},
        {"violation offset counts earlier frames", Raw::Concat({poll, Raw::Text("?"), poll}),
         {"frame 1 214 [] raw 15", "violation garbage @15 [3F]", "frame 1 214 [] raw 15"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ReadWhole(row.stream), row.events) << row.name;
        EXPECT_EQ(ReadByteByByte(row.stream), row.events) << row.name << " (byte by byte)";
    }
}

TEST(SimRemoteFrameReader, BuildsTheReplyFrameByteForByte)
{
    const uint8_t count[] = {3, 0, 0, 0};
    EXPECT_EQ(Raw::ToHex(SimRemoteFrame(1, 214, count, 4)),
              "23 01 00 00 00 D6 00 00 00 04 00 00 00 03 00 00 00 0D 0A");
    // Negative ids are written in two's complement, so -2 gives FE FF FF FF. The builder accepts
    // ids that the reader rejects, and a null payload with count 0.
    EXPECT_EQ(Raw::ToHex(SimRemoteFrame(-2, 0x01020304, nullptr, 0)),
              "23 FE FF FF FF 04 03 02 01 00 00 00 00 0D 0A");
}

} // namespace
