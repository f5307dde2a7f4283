// The remote wrapper end to end over loopback against the simulated service: one small
// exchange, four threads sharing one wrapper, and image downloads through ImageBuffer.
// BM_RemoteImageBuffer_RawSockets is the download's physical reference: the same request and
// image reply bytes between two plain TCP sockets on loopback; the column x_raw_sockets is the
// wrapper's time over that exchange's. BM_LoopbackFrame (the same sizes through a bare
// ClientSocket and parser) sits between the two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchReference.h"
#include "bench/remote/RawLoopback.h"
#include "remote/wrapper/SkyloWrapper.h"
#include "sim/remote/SimRemoteCameras.h"
#include "sim/remote/SimRemoteFrameReader.h"
#include "sim/remote/SimRemoteService.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using namespace VexaCore;
using namespace VexaSim;

namespace {

// A running service with one camera of width × height, and a wrapper connected to it.
struct RemoteRig
{
    SimRemoteService service;
    SimRemoteCameras cameras{service};
    std::unique_ptr<SkyloWrapper> wrapper;
    void* camera = nullptr;

    bool Open(int width = 64, int height = 48)
    {
        SimRemoteDevice device;
        device.width = width;
        device.height = height;
        cameras.SetDevice(0, device);
        if (!service.Start())
            return false;
        wrapper = std::make_unique<SkyloWrapper>();
        SkyloWrapperTestAccess::MoveThrottleBack(*wrapper);
        wrapper->SetConnection("127.0.0.1", service.Port());
        camera = wrapper->Connect(0);
        return camera != nullptr;
    }

    ~RemoteRig()
    {
        if (wrapper)
            wrapper->Shutdown(true);
        wrapper.reset();
        service.Stop();
    }
};

void BM_RemoteExchange(benchmark::State& state)
{
    RemoteRig rig;
    if (!rig.Open()) {
        state.SkipWithError("the service could not be reached");
        return;
    }
    int64_t exchanges = 0;
    for (auto _ : state) {
        if (rig.wrapper->CameraState(rig.camera) != 0) {
            state.SkipWithError("no reply");
            return;
        }
        if (++exchanges % 4096 == 0)
            rig.service.ClearRecords();
    }
}
BENCHMARK(BM_RemoteExchange)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::unique_ptr<RemoteRig> g_shared;

void BM_RemoteExchangeThreads(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_shared = std::make_unique<RemoteRig>();
        if (!g_shared->Open())
            state.SkipWithError("the service could not be reached");
    }
    for (auto _ : state) {
        if (g_shared->camera == nullptr || g_shared->wrapper->CameraState(g_shared->camera) != 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
    if (state.thread_index() == 0)
        g_shared.reset();
}
BENCHMARK(BM_RemoteExchangeThreads)->Threads(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 510 reply frame for an image of `bytes`, built once: the figure is the link's and the
// wrapper's, not the simulator's.
std::vector<uint8_t> ImageFrame(int bytes)
{
    std::vector<uint8_t> payload(static_cast<size_t>(bytes) + 4);
    for (int i = 0; i < 4; ++i)
        payload[static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(bytes) >> (8 * i));
    for (size_t i = 4; i < payload.size(); i += 4096)
        payload[i] = static_cast<uint8_t>(i);
    return SimRemoteFrame(1, 510, payload.data(), payload.size());
}

void BM_RemoteImageBuffer(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int bytes = 2 * width * height;
    double reference = 0;
    {
        VexaBench::RawLoopback raw(ImageFrame(bytes));
        if (raw.IsOpen())
            reference = VexaBench::BestSeconds([&] { raw.Exchange(); });
    }
    RemoteRig rig;
    if (!rig.Open(width, height)) {
        state.SkipWithError("the service could not be reached");
        return;
    }
    int x, y, w, h, bx, by;
    if (rig.wrapper->GetImageData(rig.camera, &x, &y, &w, &h, &bx, &by) != 0 ||
        2 * w * h != bytes) {
        state.SkipWithError("no image data");
        return;
    }
    // The prepared frame goes instead of the cameras' answer, which is not computed at all.
    rig.service.SetHandler(510, nullptr);
    rig.service.Script(510, SimRemoteAction::Raw(ImageFrame(bytes)), -1);
    std::vector<unsigned char> image(static_cast<size_t>(bytes));
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        int count = 0;
        rig.wrapper->ImageBuffer(rig.camera, &count, image.data());
        if (count != bytes) {
            state.SkipWithError("the image was not copied");
            return;
        }
        benchmark::DoNotOptimize(image.data());
    }
    clock.SetRatio(state, "x_raw_sockets", reference);
    const double total = static_cast<double>(bytes + 19) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}
// 16 MiB, and the largest sensor: 9568 × 6380 × 2 = 122,087,680 bytes.
BENCHMARK(BM_RemoteImageBuffer)
    ->Args({4096, 2048})
    ->Args({9568, 6380})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RemoteImageBuffer_RawSockets(benchmark::State& state)
{
    const int bytes = 2 * static_cast<int>(state.range(0)) * static_cast<int>(state.range(1));
    VexaBench::RawLoopback raw(ImageFrame(bytes));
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
    const double total = static_cast<double>(bytes + 19) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoteImageBuffer_RawSockets)
    ->Args({4096, 2048})
    ->Args({9568, 6380})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}   // namespace
