// The image buffers at three frame sizes of 16-bit pixels (528 x 528, 3208 x 2200,
// 9568 x 6380): the double buffer in steady state against a new block each time, the named
// shared-memory kind's creation and its client's open against its reuse, and the diagnostic
// TEST_LoadsOfImages. BM_Memcpy copies one frame with memcpy, the physical reference; each
// other row's x_memcpy column is its time per iteration over that copy's.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench/BenchReference.h"
#include "exposure/buffers/IImageBufferFileInfo.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "exposure/buffers/ImageBufferBytes.h"
#include "exposure/buffers/ImageBufferMMF.h"
#include "exposure/buffers/ImageBufferManager.h"
#include "platform/SharedMemoryName.h"

namespace {

constexpr size_t PageBytes = 4096;

size_t FrameBytes(const benchmark::State& state)
{
    return 2 * static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
}

// One write per page: what a producer's first pass over a fresh block costs in page faults.
void TouchPages(unsigned char* block, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += PageBytes)
        block[at] = static_cast<unsigned char>(at >> 12);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
}

// The best time of one memcpy of bytes, for the ratio columns.
double MemcpySeconds(size_t bytes)
{
    std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes, 0);
    return VexaBench::BestSeconds([&] {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    });
}

// The named blocks of the benchmark live in a namespace of their own for its run.
class BenchNamespace
{
public:
    BenchNamespace() : saved_(VexaCore::Platform::SharedMemoryNamespace())
    {
        const std::string name = "vexabench-" + std::to_string(getpid()) + "-";
        VexaCore::Platform::SetSharedMemoryNamespace(name.c_str());
    }
    ~BenchNamespace() { VexaCore::Platform::SetSharedMemoryNamespace(saved_.c_str()); }

private:
    std::string saved_;
};

void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = FrameBytes(state);
    std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes, 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_DoubleBufferSteadyState(benchmark::State& state)
{
    const size_t bytes = FrameBytes(state);
    const double reference = MemcpySeconds(bytes);
    VexaCore::ImageBufferManager manager;
    // Warm-up: both blocks exist, and both have been touched once.
    for (int i = 0; i < 2; ++i) {
        TouchPages(manager.CreateBytes(static_cast<int>(bytes)), bytes);
        manager.Switch();
    }
    VexaCore::ImageBufferAllocator::Probe probe;
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        unsigned char* block = manager.CreateBytes(static_cast<int>(bytes));
        if (block == nullptr) {
            state.SkipWithError("CreateBytes failed");
            break;
        }
        TouchPages(block, bytes);
        manager.Switch();
    }
    clock.SetRatio(state, "x_memcpy", reference);
    state.counters["allocations/iteration"] = benchmark::Counter(
        static_cast<double>(probe.Allocations()), benchmark::Counter::kAvgIterations);
}

void BM_NewBlockEachTime(benchmark::State& state)
{
    const size_t bytes = FrameBytes(state);
    const double reference = MemcpySeconds(bytes);
    VexaCore::ImageBufferAllocator::Probe probe;
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        VexaCore::ImageBufferBytes buffer;
        TouchPages(buffer.Set(static_cast<int>(bytes)), bytes);
    }
    clock.SetRatio(state, "x_memcpy", reference);
    state.counters["allocations/iteration"] = benchmark::Counter(
        static_cast<double>(probe.Allocations()), benchmark::Counter::kAvgIterations);
}

void BM_ShmCreate(benchmark::State& state)
{
    BenchNamespace names;
    const size_t bytes = FrameBytes(state);
    const double reference = MemcpySeconds(bytes);
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        VexaCore::ImageBufferMMF buffer;
        if (buffer.Set(static_cast<int>(bytes)) == nullptr) {
            state.SkipWithError("no shared-memory block");
            break;
        }
    }
    clock.SetRatio(state, "x_memcpy", reference);
}

// A server block of one frame in the benchmark's namespace, for the client rows.
struct ServedFrame
{
    explicit ServedFrame(size_t frameBytes)
        : bytes(static_cast<int>(frameBytes)),
          ok(server.Set(bytes) != nullptr),
          name(server.Info()->FileName())
    {}

    BenchNamespace names;
    VexaCore::ImageBufferMMF server;
    int bytes;
    bool ok;
    std::string name;
};

void BM_ClientReuse(benchmark::State& state)
{
    const size_t bytes = FrameBytes(state);
    const double reference = MemcpySeconds(bytes);
    ServedFrame frame(bytes);
    if (!frame.ok) {
        state.SkipWithError("no shared-memory block");
        return;
    }
    VexaCore::ImageBufferMMF client;
    client.SetFromFile(frame.bytes, frame.bytes, 0, frame.name.c_str());
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        client.SetFromFile(frame.bytes, frame.bytes, 0, frame.name.c_str());
        TouchPages(client.GetRawBytes(), bytes);
    }
    clock.SetRatio(state, "x_memcpy", reference);
}

void BM_ClientOpen(benchmark::State& state)
{
    const size_t bytes = FrameBytes(state);
    const double reference = MemcpySeconds(bytes);
    ServedFrame frame(bytes);
    if (!frame.ok) {
        state.SkipWithError("no shared-memory block");
        return;
    }
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        VexaCore::ImageBufferMMF client;
        client.SetFromFile(frame.bytes, frame.bytes, 0, frame.name.c_str());
        if (client.GetRawBytes() == nullptr) {
            state.SkipWithError("the client opened nothing");
            break;
        }
        TouchPages(client.GetRawBytes(), bytes);
    }
    clock.SetRatio(state, "x_memcpy", reference);
}

// The diagnostic as it is: 400 rounds of 6,000,000 bytes, each filled byte by byte. Its
// reference is 400 memcpy of the same 6,000,000 bytes.
void BM_LoadsOfImages(benchmark::State& state)
{
    constexpr size_t RoundBytes = 6000000;
    constexpr int Rounds = 400;
    const double reference = Rounds * MemcpySeconds(RoundBytes);
    VexaCore::ImageBufferAllocator::Probe probe;
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        VexaCore::ImageBufferManager manager;
        manager.TEST_LoadsOfImages();
    }
    clock.SetRatio(state, "x_memcpy", reference);
    state.counters["allocations/iteration"] = benchmark::Counter(
        static_cast<double>(probe.Allocations()), benchmark::Counter::kAvgIterations);
}

void FrameSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"width", "height"})
        ->Args({528, 528})
        ->Args({3208, 2200})
        ->Args({9568, 6380})
        ->Unit(benchmark::kMicrosecond);
}

}   // namespace

BENCHMARK(BM_Memcpy)->Apply(FrameSizes);
BENCHMARK(BM_DoubleBufferSteadyState)->Apply(FrameSizes);
BENCHMARK(BM_NewBlockEachTime)->Apply(FrameSizes);
BENCHMARK(BM_ShmCreate)->Apply(FrameSizes);
BENCHMARK(BM_ClientReuse)->Apply(FrameSizes);
BENCHMARK(BM_ClientOpen)->Apply(FrameSizes);
BENCHMARK(BM_LoadsOfImages)->Iterations(1)->Unit(benchmark::kMillisecond);
