// Throughput of the remote link's byte layer: parsing an image reply as the socket hands it on
// (in 4,000,000-byte reads), parsing a stream of small replies, sending a small request, and
// building the widest typed request. BM_ParseLargeFrame_Memcpy is the large parse's physical
// reference: the same bytes copied in the same reads by memcpy alone; the column x_memcpy is
// the parse's time over that copy's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchReference.h"
#include "remote/message/IBytesSender.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessage.h"
#include "remote/message/VexaMessage1.h"
#include "remote/message/VexaMessage5.h"
#include "remote/message/VexaMessageParser.h"
#include "remote/message/VexaMessageSender.h"
#include "support/message/FrameBytes.h"

using namespace VexaCore;

namespace {

// An image reply of 9568 x 6380 16-bit pixels and its 4-byte count.
constexpr int LargePayload = 9568 * 6380 * 2 + 4;
constexpr int SocketRead = 4000000;

struct Counter
{
    int64_t frames = 0;
    int64_t bytes = 0;
    void OnMessage(IVexaMessage* message)
    {
        ++frames;
        bytes += message->GetDataLength();
    }
};

void Listen(VexaMessageParser& parser, Counter& counter)
{
    parser.MessageReceived()->Add(
        new StandardHandlerInfo<Counter, IVexaMessage*>(&counter, &Counter::OnMessage));
}

std::vector<char> LargeFrame()
{
    std::vector<char> payload(static_cast<size_t>(LargePayload));
    for (size_t i = 0; i < payload.size(); i += 4096)
        payload[i] = static_cast<char>(i);
    return VexaTest::Frame(1, 2, payload);
}

// The frame copied in socket-sized reads into a buffer of its size: what the parser's payload
// copy amounts to at best.
void CopyLargeFrame(const std::vector<char>& frame, std::vector<char>& destination)
{
    VexaBench::CopyInChunks(reinterpret_cast<unsigned char*>(destination.data()),
                            reinterpret_cast<const unsigned char*>(frame.data()), frame.size(),
                            SocketRead);
}

void BM_ParseLargeFrame(benchmark::State& state)
{
    const std::vector<char> frame = LargeFrame();
    std::vector<char> copy(frame.size());
    const double reference = VexaBench::BestSeconds([&] { CopyLargeFrame(frame, copy); });
    copy = {};
    VexaMessageParser parser;   // one parser, as the wrapper keeps: its buffer is reused
    Counter counter;
    Listen(parser, counter);
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        for (size_t at = 0; at < frame.size(); at += SocketRead) {
            const size_t n = frame.size() - at < SocketRead ? frame.size() - at : SocketRead;
            parser.AddData(frame.data() + at, static_cast<int>(n));
        }
    }
    clock.SetRatio(state, "x_memcpy", reference);
    if (counter.frames != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a frame was lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_ParseLargeFrame)->Unit(benchmark::kMillisecond);

void BM_ParseLargeFrame_Memcpy(benchmark::State& state)
{
    const std::vector<char> frame = LargeFrame();
    std::vector<char> copy(frame.size());
    for (auto _ : state)
        CopyLargeFrame(frame, copy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_ParseLargeFrame_Memcpy)->Unit(benchmark::kMillisecond);

void BM_ParseSmallFrames(benchmark::State& state)
{
    constexpr int Frames = 10000;
    std::vector<char> stream;
    for (int i = 0; i < Frames; ++i) {
        // 19 bytes: an int reply.
        const std::vector<char> frame = VexaTest::Frame(1, 202, {3, 0, 0, 0});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    VexaMessageParser parser;
    Counter counter;
    Listen(parser, counter);
    for (auto _ : state)
        parser.AddData(stream.data(), static_cast<int>(stream.size()));
    if (counter.frames != static_cast<int64_t>(state.iterations()) * Frames)
        state.SkipWithError("a frame was lost");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ParseSmallFrames)->Unit(benchmark::kMicrosecond);

class DiscardingSender : public IBytesSender
{
public:
    bool SendData(const char* bytes, int count) override
    {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(count);
        return true;
    }
};

void BM_SendSmallFrame(benchmark::State& state)
{
    DiscardingSender discard;
    VexaMessageSender sender(&discard);
    const VexaMessage1<void*> request(212,
                                      reinterpret_cast<void*>(uintptr_t{0x1122334455667788ULL}));
    for (auto _ : state)
        sender.Send(&request);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SendSmallFrame);

void BM_BuildTypedRequest(benchmark::State& state)
{
    void* const handle = reinterpret_cast<void*>(uintptr_t{0x1122334455667788ULL});
    int i = 0;
    for (auto _ : state) {
        VexaMessage5<void*, int, int, int, int> request(405, handle, 1, 2, 3, i++);
        benchmark::DoNotOptimize(request.GetData());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BuildTypedRequest);

// A payload built one byte at a time (an EEPROM block or a column list sent item by item),
// beside its physical reference: the same bytes written one at a time into a buffer grown the
// way std::vector grows. The ratio shows what building through the message costs per byte; it
// must stay flat as the payload grows (the buffer grows geometrically).
void BM_BuildPayloadByteByByte(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VexaMessage message(1, 500);
        for (int i = 0; i < bytes; ++i)
            message.AddBool((i & 1) != 0);
        message.Complete();
        benchmark::DoNotOptimize(message.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_BuildPayloadByteByByte)->Arg(4096)->Arg(560 * 1024)->Unit(benchmark::kMicrosecond);

void BM_BuildPayloadByteByByteReference(benchmark::State& state)
{
    const int bytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<char> payload;
        for (int i = 0; i < bytes; ++i)
            payload.push_back(static_cast<char>((i & 1) != 0));
        benchmark::DoNotOptimize(payload.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_BuildPayloadByteByByteReference)
    ->Arg(4096)
    ->Arg(560 * 1024)
    ->Unit(benchmark::kMicrosecond);

}   // namespace
