// The FX2 exposure control's in-place conversions and its download. The 8-bit expansion, the
// oversampled average and the Brivo subframe crop run at 1000 x 800 and 4096 x 4096 pixels;
// each row's x_memcpy column is its time over one memcpy of the bytes it writes (the
// expansion's and the crop's output, the average's input), and BM_Fx2Pass_Memcpy is that copy
// as a row of its own. BM_Fx2Download is one whole exposure of a simulated Zelk camera
// (InitExposure, the read request, DownloadExposure through the real ParDevice and libusb layer
// at BulkReadLimit 4 MiB) in bytes per second; its reference, BM_Fx2Download_Memcpy, copies
// the frame's bytes in pieces of the same bound.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReference.h"
#include "camera/control/VexaCameraControlZelk.h"
#include "camera/controls/shutter/ShutterControlEmpty.h"
#include "device/usb/BulkReadLimit.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "exposure/fx2/ExposureControlBrivo.h"
#include "exposure/fx2/ExposureControlZelk.h"
#include "exposure/records/DownloadInfo.h"
#include "exposure/records/IExposureResult.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "sim/usb/SimUsbBus.h"
#include "support/camera/Fx2CameraRig.h"
#include "support/exposure/Fx2ExposureDoubles.h"

namespace {

using VexaCore::ExposureControlBase;

size_t Pixels(const benchmark::State& state)
{
    return static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
}

double MemcpySeconds(size_t bytes)
{
    const std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes, 0);
    return VexaBench::BestSeconds([&] {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    });
}

// Runs pass over a buffer of words 16-bit words (touched beforehand) while the state runs;
// bytes is what one pass writes or reads, for the throughput and the ratio.
template <class Pass>
void RunPass(benchmark::State& state, size_t words, size_t bytes, Pass pass)
{
    std::vector<uint16_t> buffer(words);
    for (size_t i = 0; i < words; ++i)
        buffer[i] = static_cast<uint16_t>(i * 7);
    const double reference = MemcpySeconds(bytes);
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        pass(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    clock.SetRatio(state, "x_memcpy", reference);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// One byte a pixel expanded to 16 bits, from the last byte backwards.
void BM_Fx2ExpandEightBit(benchmark::State& state)
{
    const size_t pixels = Pixels(state);
    RunPass(state, pixels, 2 * pixels, [pixels](uint16_t* buffer) {
        ExposureControlBase::ExpandEightBit(buffer, static_cast<int>(pixels));
    });
}

// Three samples a pixel averaged to one.
void BM_Fx2AverageOverSampled(benchmark::State& state)
{
    const size_t pixels = Pixels(state);
    RunPass(state, 3 * pixels, 6 * pixels, [pixels](uint16_t* buffer) {
        ExposureControlBase::AverageOverSampled(buffer, static_cast<int>(3 * pixels));
    });
}

// The middle quarter of the whole sensor moved to the start.
void BM_Fx2BrivoCrop(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const size_t window = static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
    RunPass(state, Pixels(state), 2 * window, [width, height](uint16_t* buffer) {
        VexaCore::ExposureControlBrivo::CropSubframe(buffer, 1, width, height, width / 4,
                                                     height / 4, width / 2, height / 2);
    });
}

// The physical reference of the passes: one memcpy of the bytes given as the third argument.
void BM_Fx2Pass_Memcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(2));
    const std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes, 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void PassSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"width", "height"})
        ->Args({1000, 800})
        ->Args({4096, 4096})
        ->Unit(benchmark::kMicrosecond);
}

void MemcpySizes(benchmark::internal::Benchmark* benchmark)
{
    // The bytes of each pass above: 2, 6 and 0.5 bytes a pixel.
    benchmark->ArgNames({"width", "height", "bytes"});
    for (const int64_t perQuarterPixel : {8, 24, 2})
        for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1000, 800}, {4096, 4096}})
            benchmark->Args({w, h, w * h * perQuarterPixel / 4});
    benchmark->Unit(benchmark::kMicrosecond);
}

// One exposure of a simulated Zelk camera, streamed as fast as it is asked for.
void BM_Fx2Download(benchmark::State& state)
{
    using namespace VexaCore;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const size_t bytes = 2 * Pixels(state);
    const int saved = BulkReadLimit::Get();
    BulkReadLimit::Set(4 << 20);
    VexaSim::SimUsbBus bus;
    bus.SetTracing(false);
    {
        VexaTest::Fx2CameraRig rig(bus, VexaCameraType::CameraTypeZelk);
        if (!rig.Ready()) {
            state.SkipWithError(rig.Problem().c_str());
            return;
        }
        Platform::ScopedSleepRecorder exposureTime;   // the read request's wait is not spent
        rig.details.SetWidthAndHeight(width, height);
        VexaCameraControlZelk sensor(&rig.details, &rig.io, rig.commands.get(), &rig.devices->fx2,
                                     &ShutterControlEmpty::App);
        VexaTest::GuidingDouble guiding(&rig.journal);
        ExposureControlZelk control(&rig.details, &sensor, rig.commands.get(), &rig.devices->fx2,
                                    &rig.devices->par, &guiding, false);
        VexaTest::ExposureFields fields = VexaTest::ExposureFields::Whole(width, height);
        VexaSim::SimFx2ImageSpec spec;
        spec.width = width;
        spec.height = height;
        rig.Controller().Image().Arm(spec);
        DownloadInfo info;

        std::vector<unsigned char> destination(bytes);
        const std::vector<unsigned char> source(bytes, 0x5A);
        const double reference = VexaBench::BestSeconds(
            [&] { VexaBench::CopyInChunks(destination.data(), source.data(), bytes, 4 << 20); });
        VexaBench::LoopClock clock;
        for (auto _ : state) {
            rig.Controller().Image().Rearm();
            control.InitExposure(&fields, 0.001f);
            control.SendReadCCD(0.001f, false, &fields, false);
            if (!control.DownloadExposure(&info)->Success()) {
                state.SkipWithError("the download failed");
                break;
            }
            rig.journal.Clear();
        }
        clock.SetRatio(state, "x_memcpy", reference);
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    }
    BulkReadLimit::Set(saved);
}

void BM_Fx2Download_Memcpy(benchmark::State& state)
{
    const size_t bytes = 2 * Pixels(state);
    const std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes);
    for (auto _ : state)
        VexaBench::CopyInChunks(destination.data(), source.data(), bytes, 4 << 20);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void DownloadSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"width", "height"})
        ->Args({1000, 800})
        ->Args({4096, 4096})
        ->Unit(benchmark::kMillisecond);
}

}   // namespace

BENCHMARK(BM_Fx2ExpandEightBit)->Apply(PassSizes);
BENCHMARK(BM_Fx2AverageOverSampled)->Apply(PassSizes);
BENCHMARK(BM_Fx2BrivoCrop)->Apply(PassSizes);
BENCHMARK(BM_Fx2Pass_Memcpy)->Apply(MemcpySizes);
BENCHMARK(BM_Fx2Download)->Apply(DownloadSizes);
BENCHMARK(BM_Fx2Download_Memcpy)->Apply(DownloadSizes);
