// DownloadPixels from a simulated FX3 camera whose stream delivers data as fast as it is asked
// for: the cost of the transport itself (libusb layer, bus, copies, logging) per frame, at two
// sensor sizes and with single reads bounded at 64 KiB (the old Windows 7 rule) or 4 MiB.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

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
            for (auto _ : state) {
                int received = 0;
                fx3.DownloadPixels(pixels, buffer.data(), received);
                if (received != pixels) {
                    state.SkipWithError("the download came up short");
                    break;
                }
                benchmark::DoNotOptimize(buffer.data());
            }
            state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(pixels));
            state.counters["transfers/frame"] = benchmark::Counter(
                static_cast<double>(rig.Stream().NmrTransfers()) /
                static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
        }
        VexaCore::BulkReadLimit::Set(saved);
    }
    bus.CheckTeardown();
}

} // namespace

BENCHMARK(BM_Fx3DownloadPixels)
    ->ArgNames({"width", "height", "limit"})
    ->Args({3208, 2200, 65536})
    ->Args({3208, 2200, 4 << 20})
    ->Args({9568, 6380, 65536})
    ->Args({9568, 6380, 4 << 20})
    ->Unit(benchmark::kMillisecond);
