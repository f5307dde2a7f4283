/*
 * Runs random byte streams through the parser and through a reference model and requires the same
 * deliveries and log lines from both. StreamMaker builds a stream from a seed; the test then feeds
 * it to the parser whole, one byte per call and in random cuts, so the parser's state has to
 * survive a break at any position. The model reads the stream once, and its result is the expected
 * value for all three runs. Totals kept across the seeds make sure that the streams exercise both
 * deliveries and refusals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/message/FrameBytes.h"
#include "support/message/ParserFeed.h"
#include "support/message/ReferenceFrameParser.h"

using namespace VexaCore;
using VexaTest::FrameBytes;
using VexaTest::FeedParser;
using VexaTest::FrameDelivery;
using VexaTest::ParserRun;
using VexaTest::RawFrame;

namespace {

// Small enough that a claim the streams make above it is refused, large enough for the largest
// valid frame they carry.
constexpr int kCap = 100000;

// Builds streams of valid frames mixed with the ways a stream goes wrong: filler, garbage,
// stray start bytes, malformed headers, truncated frames and bad footers.
class StreamMaker
{
public:
    // StreamMaker takes its draws from this one generator, in turn. Adding or removing a draw
    // changes the later pieces of a seed's stream, and with them the totals checked at the end of
    // the test.
    explicit StreamMaker(uint32_t seed) : random_(seed) {}

    FrameBytes Make()
    {
        FrameBytes stream;
        const int pieces = Uniform(1, 12);
        for (int i = 0; i < pieces; ++i) {
            const FrameBytes piece = Piece();
            stream.insert(stream.end(), piece.begin(), piece.end());
        }
        return stream;
    }

private:
    // Both ends are included, so an index into an array of five is drawn with Uniform(0, 4).
    int Uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

    // Payload bytes that often look like frame bytes.
    FrameBytes Payload(int size)
    {
        static const char kTricky[] = {'#', '\r', '\n', 0, '\xFF'};
        FrameBytes b(static_cast<size_t>(size));
        // One byte in five comes from kTricky, so start and footer bytes turn up inside payloads,
        // where they must be taken as data, and in garbage, where they can start a false frame.
        for (char& c : b)
            c = Uniform(0, 4) == 0 ? kTricky[Uniform(0, 4)] : static_cast<char>(Uniform(0, 255));
        return b;
    }

    int PayloadSize()
    {
        // 1000 and 1001 lie on either side of the size at which LargeMessage is logged, and 70000
        // stays below kCap.
        static const int kSizes[] = {0, 1, 13, 1000, 1001, 70000};
        // The 70,000-byte frame in one of 16 picks, so the streams stay quick to feed byte by byte.
        return Uniform(0, 15) == 0 ? kSizes[5] : kSizes[Uniform(0, 4)];
    }

    FrameBytes WithPayload(const FrameBytes& payload)
    {
        return RawFrame(static_cast<uint32_t>(Uniform(0, 10000)),
                        static_cast<uint32_t>(Uniform(0, 10000)),
                        static_cast<uint32_t>(payload.size()), payload);
    }

    FrameBytes Piece()
    {
        // Four values in ten give an intact frame (0 to 2 and the default); the other six give
        // filler or damage.
        switch (Uniform(0, 9)) {
            case 0:
            case 1:
            case 2:
                return WithPayload(Payload(PayloadSize()));
            case 3:
                return FrameBytes(static_cast<size_t>(Uniform(1, 20)), '!');
            case 4:
                return Payload(Uniform(1, 40));
            case 5:
                // A stray start byte makes the parser read what follows as a header, so it can
                // swallow the start of the next piece.
                return FrameBytes(static_cast<size_t>(Uniform(1, 3)), '#');
            case 6: {
                // A header the parser must refuse, with a payload and footer behind it.
                static const uint32_t kBadIds[] = {10001, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
                // The first two lengths are negative as 32-bit signed values; the last two are
                // positive claims above the cap, the kind that logs a refusal.
                static const uint32_t kBadLengths[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF,
                                                       kCap + 1};
                uint32_t classId = static_cast<uint32_t>(Uniform(0, 10000));
                uint32_t methodId = static_cast<uint32_t>(Uniform(0, 10000));
                uint32_t length = 3;
                // Only one field is bad in a frame, so its own check has to refuse it.
                switch (Uniform(0, 2)) {
                    case 0:
                        classId = kBadIds[Uniform(0, 3)];
                        break;
                    case 1:
                        methodId = kBadIds[Uniform(0, 3)];
                        break;
                    default:
                        length = kBadLengths[Uniform(0, 3)];
                        break;
                }
                return RawFrame(classId, methodId, length, Payload(3));
            }
            case 7: {
                FrameBytes frame = WithPayload(Payload(PayloadSize()));
                // Keeps at least one byte and drops at least one. The shortest frame has 15 bytes,
                // so the range is never empty: there it is 1 to 14.
                frame.resize(static_cast<size_t>(Uniform(1, static_cast<int>(frame.size()) - 1)));
                return frame;
            }
            case 8: {
                static const char* const kBadFooters[] = {"\n\r", "\rX", "\r\r", "X\n", "\r#", "#"};
                FrameBytes frame = WithPayload(Payload(PayloadSize()));
                // Cuts off CR LF. Some replacements fail on the first footer byte, as LF CR does,
                // others only on the second, as CR X does.
                frame.resize(frame.size() - 2);
                const std::string footer = kBadFooters[Uniform(0, 5)];
                frame.insert(frame.end(), footer.begin(), footer.end());
                return frame;
            }
            default:
                // A valid frame right after another piece, so resynchronisation is exercised.
                return WithPayload(Payload(Uniform(0, 20)));
        }
    }

    std::mt19937 random_;
};

// Cuts total into piece sizes that add up to it: one draw in ten is an empty piece, four are 1 to
// 16 bytes and five are 1 to 5000. A size past the end is trimmed, so with 7 bytes left a draw of
// 12 becomes 7. The list ends with an empty piece, even when total is 0.
std::vector<int> RandomSplits(size_t total, std::mt19937& random)
{
    std::vector<int> pieces;
    size_t left = total;
    while (left > 0) {
        const int pick = std::uniform_int_distribution<int>(0, 9)(random);
        int n = pick == 0 ? 0
            : pick < 5    ? std::uniform_int_distribution<int>(1, 16)(random)
                          : std::uniform_int_distribution<int>(1, 5000)(random);
        if (static_cast<size_t>(n) > left)
            n = static_cast<int>(left);
        pieces.push_back(n);
        left -= static_cast<size_t>(n);
    }
    pieces.push_back(0);
    return pieces;
}

TEST(VexaMessageParserChunkingTest, AnySplitGivesTheModelsDeliveries)
{
    size_t delivered = 0;
    size_t refused = 0;
    for (uint32_t seed = 1; seed <= 240; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StreamMaker maker(seed);
        const FrameBytes stream = maker.Make();

        VexaTest::ReferenceFrameParser model(kCap);
        model.Feed(stream);

        const ParserRun whole = FeedParser(stream, {static_cast<int>(stream.size())}, kCap);
        const ParserRun bytewise = FeedParser(stream, std::vector<int>(stream.size(), 1), kCap);
        // Derived from the stream's seed, so a failing seed brings back its cuts as well.
        std::mt19937 splitter(seed * 7919u);
        const ParserRun split = FeedParser(stream, RandomSplits(stream.size(), splitter), kCap);

        // A wrong delivery ends the test at this seed; a wrong log line marks it failed but lets
        // later seeds run.
        ASSERT_EQ(whole.deliveries, model.Deliveries());
        ASSERT_EQ(bytewise.deliveries, model.Deliveries());
        ASSERT_EQ(split.deliveries, model.Deliveries());
        EXPECT_EQ(whole.log, model.LogLines());
        EXPECT_EQ(bytewise.log, model.LogLines());
        EXPECT_EQ(split.log, model.LogLines());
        EXPECT_TRUE(whole.consistent && bytewise.consistent && split.consistent);

        delivered += model.Deliveries().size();
        for (const std::string& line : model.LogLines())
            refused += line.rfind("LargeMessage refused", 0) == 0 ? 1 : 0;
    }
    // The streams really do mix deliveries with refusals.
    EXPECT_GT(delivered, 300u);
    // 240 seeds give about 1560 pieces, and one in 60 is built with a length above the cap: about
    // 26, less those swallowed by a damaged neighbour.
    EXPECT_GT(refused, 10u);
}

}   // namespace
