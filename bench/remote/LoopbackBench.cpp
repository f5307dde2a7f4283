// The remote link end to end over loopback: frames from the simulated service to a
// ClientSocket that cycles them into the system's parser, and one device-count exchange.
// BM_LoopbackFrame_RawSockets is the frame's physical reference: the same request and the same
// reply bytes between two plain TCP sockets on loopback, with no library code; the column
// x_raw_sockets is the link's time over that exchange's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchReference.h"
#include "bench/remote/RawLoopback.h"
#include "remote/message/BytesHandlerInfo.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessageParser.h"
#include "remote/message/VexaMessageSender.h"
#include "remote/net/ClientSocket.h"
#include "sim/remote/SimRemoteService.h"

using namespace VexaCore;
using namespace VexaSim;
using VexaBench::RawLoopback;
using VexaBench::ReplyFrame;

namespace {

constexpr int ImageMethod = 300;

// A ClientSocket connected to a running service, feeding the system's parser.
struct Link
{
    SimRemoteService service;
    std::unique_ptr<ClientSocket> client;
    VexaMessageParser parser;
    std::unique_ptr<VexaMessageSender> sender;
    int64_t delivered = 0;
    int64_t payloadBytes = 0;

    bool Open()
    {
        if (!service.Start())
            return false;
        // Only the process's first attempt is immediate; later links wait out the throttle.
        client = std::make_unique<ClientSocket>("127.0.0.1", service.Port());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!client->AttemptConnect()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        client->BytesReceived()->Add(new BytesHandlerInfo<Link>(this, &Link::OnBytes));
        parser.MessageReceived()->Add(
            new StandardHandlerInfo<Link, IVexaMessage*>(this, &Link::OnMessage));
        sender = std::make_unique<VexaMessageSender>(client.get());
        return true;
    }

    void OnBytes(const char* bytes, int count) { parser.AddData(bytes, count); }
    void OnMessage(IVexaMessage* message)
    {
        ++delivered;
        payloadBytes += message->GetDataLength();
    }

    // Sends the request and cycles until its reply has been parsed; false when the link broke.
    bool Exchange(int methodId)
    {
        const int64_t before = delivered;
        VexaMessage0 request(1, methodId);
        sender->Send(&request);
        while (delivered == before) {
            if (!client->IsConnected())
                return false;
            client->Cycle();
        }
        return true;
    }
};

void BM_LoopbackFrame(benchmark::State& state)
{
    const int payloadBytes = static_cast<int>(state.range(0));
    double reference = 0;
    {
        RawLoopback raw(ReplyFrame(ImageMethod, payloadBytes));
        if (raw.IsOpen())
            reference = VexaBench::BestSeconds([&] { raw.Exchange(); });
    }
    Link link;
    if (!link.Open()) {
        state.SkipWithError("the service could not be reached");
        return;
    }
    // The prepared frame is sent as it stands, so the figure is the link's, not a copy's.
    link.service.Script(ImageMethod,
                        SimRemoteAction::Raw(ReplyFrame(ImageMethod, payloadBytes)), -1);
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        if (!link.Exchange(ImageMethod)) {
            state.SkipWithError("the connection was lost");
            return;
        }
    }
    clock.SetRatio(state, "x_raw_sockets", reference);
    if (link.payloadBytes !=
        static_cast<int64_t>(payloadBytes) * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a frame was cut");
    const double bytes =
        static_cast<double>(payloadBytes + 15) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopbackFrame)
    ->Arg(16 << 20)
    ->Arg(122087684)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoopbackFrame_RawSockets(benchmark::State& state)
{
    const int payloadBytes = static_cast<int>(state.range(0));
    RawLoopback raw(ReplyFrame(ImageMethod, payloadBytes));
    if (!raw.IsOpen()) {
        state.SkipWithError("no loopback socket pair");
        return;
    }
    for (auto _ : state) {
        if (!raw.Exchange()) {
            state.SkipWithError("the connection was lost");
            return;
        }
    }
    const double bytes =
        static_cast<double>(payloadBytes + 15) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopbackFrame_RawSockets)
    ->Arg(16 << 20)
    ->Arg(122087684)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_KeepAliveRoundTrip(benchmark::State& state)
{
    Link link;
    if (!link.Open()) {
        state.SkipWithError("the service could not be reached");
        return;
    }
    link.service.SetDeviceCount(1);
    int64_t exchanges = 0;
    for (auto _ : state) {
        if (!link.Exchange(SimRemoteService::DeviceCountMethod)) {
            state.SkipWithError("the connection was lost");
            return;
        }
        if (++exchanges % 4096 == 0)
            link.service.ClearRecords();
    }
}
BENCHMARK(BM_KeepAliveRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace
