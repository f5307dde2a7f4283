// Feeds one fuzzed stream to three parsers (in fuzzed chunks, whole, one byte at a time) and to
// the byte-at-a-time reference model; they must agree on every delivery and log line, and no
// delivery may carry an id outside 0..10,000 or a length outside 0..cap.
//
// Input layout (FuzzedDataProvider takes integers from the end): the last byte is the number of
// chunks k (0..16); before it, k chunk sizes of 2 bytes each (0..4096); everything before those
// is the stream. A stream left after the chunks is fed as one more piece.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/message/ParserFeed.h"
#include "support/message/ReferenceFrameParser.h"

using VexaTest::FeedParser;
using VexaTest::FrameDelivery;
using VexaTest::ParserRun;

namespace {

constexpr int kCap = 1 << 20;   // far below libFuzzer's memory limit

void Expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_message_parser: %s\n", what);
        std::abort();
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int chunks = provider.ConsumeIntegralInRange<int>(0, 16);
    std::vector<int> sizes;
    for (int i = 0; i < chunks; ++i)
        sizes.push_back(provider.ConsumeIntegralInRange<int>(0, 4096));
    const std::vector<char> stream = provider.ConsumeRemainingBytes<char>();

    std::vector<int> pieces;
    size_t left = stream.size();
    for (int n : sizes) {
        const int piece = static_cast<size_t>(n) > left ? static_cast<int>(left) : n;
        pieces.push_back(piece);
        left -= static_cast<size_t>(piece);
    }
    if (left > 0)
        pieces.push_back(static_cast<int>(left));

    VexaTest::ReferenceFrameParser model(kCap);
    model.Feed(stream);

    const ParserRun chunked = FeedParser(stream, pieces, kCap);
    const ParserRun whole = FeedParser(stream, {static_cast<int>(stream.size())}, kCap);
    const ParserRun bytewise = FeedParser(stream, std::vector<int>(stream.size(), 1), kCap);
    for (const ParserRun* run : {&chunked, &whole, &bytewise}) {
        Expect(run->consistent, "a delivery's NmrBytes differs from its length");
        for (const FrameDelivery& d : run->deliveries)
            Expect(d.classId >= 0 && d.classId <= 10000 && d.methodId >= 0 && d.methodId <= 10000 &&
                       d.payload.size() <= static_cast<size_t>(kCap),
                   "a delivery is out of range");
    }

    Expect(chunked.deliveries == model.Deliveries(), "chunked deliveries differ from the model");
    Expect(whole.deliveries == model.Deliveries(), "whole-stream deliveries differ from the model");
    Expect(bytewise.deliveries == model.Deliveries(), "byte-wise deliveries differ from the model");
    Expect(chunked.log == model.LogLines(), "chunked log lines differ from the model");
    Expect(whole.log == model.LogLines(), "whole-stream log lines differ from the model");
    Expect(bytewise.log == model.LogLines(), "byte-wise log lines differ from the model");
    return 0;
}
