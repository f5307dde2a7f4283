// The remote link end to end over loopback: frames from the simulated service to a
// ClientSocket that cycles them into the system's parser, and one device-count exchange.
// BM_LoopbackFrame_RawSockets is the frame's physical reference: the same request and the same
// reply bytes between two plain TCP sockets on loopback, with no library code; the column
// x_raw_sockets is the link's time over that exchange's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/BenchReference.h"
#include "remote/message/BytesHandlerInfo.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessageParser.h"
#include "remote/message/VexaMessageSender.h"
#include "remote/net/ClientSocket.h"
#include "sim/remote/SimRemoteService.h"

using namespace VexaCore;
using namespace VexaSim;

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

std::vector<uint8_t> ReplyFrame(int methodId, int payloadBytes)
{
    std::vector<uint8_t> frame(static_cast<size_t>(payloadBytes) + 15);
    auto put = [&](size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i)
            frame[at + static_cast<size_t>(i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    };
    frame[0] = '#';
    put(1, 1);
    put(5, methodId);
    put(9, payloadBytes);
    for (size_t i = 13; i < frame.size() - 2; i += 4096)
        frame[i] = static_cast<uint8_t>(i);
    frame[frame.size() - 2] = '\r';
    frame[frame.size() - 1] = '\n';
    return frame;
}

// Two plain TCP sockets on loopback with the link's socket options (no delay): a peer thread
// answers every 15-byte request on one with the prepared reply, and Exchange sends a request
// on the other and reads the reply the way the link's socket does (non-blocking reads of up
// to 4,000,000 bytes, polled), but straight into one buffer: no parser, no second copy.
class RawLoopback
{
public:
    explicit RawLoopback(std::vector<uint8_t> reply)
        : reply_(std::move(reply)), received_(reply_.size())
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Close(listener);
            return;
        }
        near_ = socket(AF_INET, SOCK_STREAM, 0);
        if (near_ >= 0 && connect(near_, reinterpret_cast<sockaddr*>(&address), length) == 0)
            far_ = accept(listener, nullptr, nullptr);
        Close(listener);
        if (far_ < 0)
            return;
        const int on = 1;
        setsockopt(near_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(far_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        peer_ = std::thread([this] { Serve(); });
    }
    ~RawLoopback()
    {
        if (near_ >= 0)
            shutdown(near_, SHUT_RDWR);   // the peer's next read ends
        if (peer_.joinable())
            peer_.join();
        Close(near_);
        Close(far_);
    }
    RawLoopback(const RawLoopback&) = delete;
    RawLoopback& operator=(const RawLoopback&) = delete;

    bool IsOpen() const { return peer_.joinable(); }

    bool Exchange()
    {
        uint8_t request[15] = {'#'};
        if (!SendAll(near_, request, sizeof request))
            return false;
        for (size_t at = 0; at < received_.size();) {
            const size_t want = std::min<size_t>(received_.size() - at, ReadBytes);
            const ssize_t n = recv(near_, received_.data() + at, want, MSG_DONTWAIT);
            if (n > 0)
                at += static_cast<size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
        return true;
    }

private:
    static constexpr size_t ReadBytes = 4000000;   // the link socket's receive buffer

    static void Close(int fd)
    {
        if (fd >= 0)
            close(fd);
    }
    static bool SendAll(int fd, const uint8_t* bytes, size_t count)
    {
        for (size_t at = 0; at < count;) {
            const ssize_t n = send(fd, bytes + at, count - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    static bool ReceiveAll(int fd, uint8_t* bytes, size_t count)
    {
        for (size_t at = 0; at < count;) {
            const ssize_t n = recv(fd, bytes + at, count - at, 0);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    void Serve()
    {
        uint8_t request[15];
        while (ReceiveAll(far_, request, sizeof request) &&
               SendAll(far_, reply_.data(), reply_.size())) {
        }
    }

    std::vector<uint8_t> reply_;
    std::vector<uint8_t> received_;
    int near_ = -1;
    int far_ = -1;
    std::thread peer_;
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
