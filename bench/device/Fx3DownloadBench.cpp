// DownloadPixels from a simulated FX3 camera whose stream delivers data as fast as it is asked
// for: the cost of the transport itself (libusb layer, bus, copies, logging) per frame, at two
// sensor sizes and with single reads bounded at 64 KiB (the old Windows 7 rule) or 4 MiB.
// Its reference, BM_Fx3DownloadPixels_Memcpy, copies the same bytes in pieces of the same
// bound with memcpy; the column x_memcpy is the download's time over that copy's.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReference.h"
#include "device/fx3/FX3Device.h"
#include "device/usb/BulkReadLimit.h"
#include "sim/usb/SimUsbBus.h"
#include "support/usb/SimFx3Rig.h"

namespace {

void BM_Fx3DownloadPixels(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int limit = static_cast<int>(state.range(2));
    const int pixels = width * height;

    VexaSim::SimUsbBus bus;
    bus.SetTracing(false);
    {
        VexaTest::SimFx3Rig rig(bus);
        rig.Stream().SetFreeRunning(true);
        const int saved = VexaCore::BulkReadLimit::Get();
        VexaCore::BulkReadLimit::Set(limit);
        {
            VexaCore::FX3Device fx3(&rig.Device());
            std::vector<uint16_t> buffer(static_cast<size_t>(pixels));
            const std::vector<uint16_t> source(buffer.size(), 0x5A5A);
            const double reference = VexaBench::BestSeconds([&] {
                VexaBench::CopyInChunks(reinterpret_cast<unsigned char*>(buffer.data()),
                                        reinterpret_cast<const unsigned char*>(source.data()),
                                        2 * buffer.size(), static_cast<size_t>(limit));
            });
            VexaBench::LoopClock clock;
            for (auto _ : state) {
                int received = 0;
                fx3.DownloadPixels(pixels, buffer.data(), received);
                if (received != pixels) {
                    state.SkipWithError("the download came up short");
                    break;
                }
                benchmark::DoNotOptimize(buffer.data());
            }
            clock.SetRatio(state, "x_memcpy", reference);
            state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(pixels));
            state.counters["transfers/frame"] = benchmark::Counter(
                static_cast<double>(rig.Stream().NmrTransfers()) /
                static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
        }
        VexaCore::BulkReadLimit::Set(saved);
    }
    bus.CheckTeardown();
}

// The physical reference: the same bytes, moved by memcpy alone in pieces of the same bound.
void BM_Fx3DownloadPixels_Memcpy(benchmark::State& state)
{
    const size_t bytes =
        2 * static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
    const size_t limit = static_cast<size_t>(state.range(2));
    const std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes);
    for (auto _ : state)
        VexaBench::CopyInChunks(destination.data(), source.data(), bytes, limit);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void FrameSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"width", "height", "limit"})
        ->Args({3208, 2200, 65536})
        ->Args({3208, 2200, 4 << 20})
        ->Args({9568, 6380, 65536})
        ->Args({9568, 6380, 4 << 20})
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Fx3DownloadPixels)->Apply(FrameSizes);
BENCHMARK(BM_Fx3DownloadPixels_Memcpy)->Apply(FrameSizes);
