// The FX3 read-out transforms on a full IMX455-sized frame (9576 x 6388 16-bit pixels,
// 122,342,976 bytes), each timed alone in place (the input is restored outside the timing):
// the 12-bit unpacking with its crop at an odd start, the crop of a padded 16-bit row, the 2 x 2
// binning of a 16-bit and of an unpacked frame, and both chains as a download runs them. Every
// row reports bytes per second over the frame and x_memcpy, its time over one memcpy of the
// frame in the same run (the median of five, BM_Fx3Readout_Memcpy). The goal is at most two
// memcpys per pass.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3PixelTransforms.h"
#include "exposure/records/VexaCameraExposureDetails.h"

namespace {

using VexaCore::ExposureThreadFX3PixelTransforms;
using VexaCore::VexaCameraExposureDetails;

constexpr int Width = 9576;
constexpr int Height = 6388;
constexpr size_t Pixels = static_cast<size_t>(Width) * Height;
constexpr size_t Bytes = Pixels * sizeof(uint16_t);

// The frame and its pristine copy, made and touched once.
struct Frame
{
    std::vector<uint16_t> pristine;
    std::vector<uint16_t> work;
    Frame() : pristine(Pixels), work(Pixels)
    {
        for (size_t i = 0; i < Pixels; ++i)
            pristine[i] = static_cast<uint16_t>(0x1111 + i * 13);
        std::memcpy(work.data(), pristine.data(), Bytes);
    }
};

Frame& TheFrame()
{
    static Frame frame;
    return frame;
}

double Seconds(const std::function<void()>& op)
{
    const auto start = std::chrono::steady_clock::now();
    op();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double MemcpyMedianSeconds()
{
    static const double median = [] {
        Frame& frame = TheFrame();
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            runs.push_back(Seconds([&] {
                std::memcpy(frame.work.data(), frame.pristine.data(), Bytes);
                benchmark::DoNotOptimize(frame.work.data());
                benchmark::ClobberMemory();
            }));
        }
        std::sort(runs.begin(), runs.end());
        return runs[2];
    }();
    return median;
}

VexaCore::ExposureThreadFX3PixelCorrectorSonyIMX428& Corrector()
{
    static VexaCore::ExposureThreadFX3PixelCorrectorSonyIMX428 corrector(Width, Height, true,
                                                                         false);
    return corrector;
}

void RunPass(benchmark::State& state, const std::function<void(uint16_t*)>& pass)
{
    Frame& frame = TheFrame();
    const double reference = MemcpyMedianSeconds();
    double total = 0;
    for (auto _ : state) {
        std::memcpy(frame.work.data(), frame.pristine.data(), Bytes);
        const double took = Seconds([&] {
            pass(frame.work.data());
            benchmark::DoNotOptimize(frame.work.data());
            benchmark::ClobberMemory();
        });
        state.SetIterationTime(took);
        total += took;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes));
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / reference;
}

void BM_Fx3Readout_Memcpy(benchmark::State& state)
{
    RunPass(state,
            [](uint16_t* buffer) { std::memcpy(buffer, TheFrame().pristine.data(), Bytes); });
}

// The packed window at XStart 3: 9576 columns of which 9568 are kept.
void BM_Fx3Readout_UnpackAndCrop(benchmark::State& state)
{
    const VexaCameraExposureDetails details(3, 0, Width - 8, Height, 1, 1);
    const int words = Width * 3 / 4 * Height;
    RunPass(state, [&](uint16_t* buffer) {
        ExposureThreadFX3PixelTransforms::UnpackAndCropPixels(&Corrector(), &details, buffer, words,
                                                              true);
    });
}

// A 16-bit read at XStart 1: rows of 9576 values cropped to 9574.
void BM_Fx3Readout_Crop16(benchmark::State& state)
{
    RunPass(state, [](uint16_t* buffer) {
        ExposureThreadFX3PixelTransforms::CropRows(buffer, Height, Width, Width - 2, 1);
    });
}

void BM_Fx3Readout_BinPixels2x2(benchmark::State& state)
{
    const VexaCameraExposureDetails details(0, 0, Width, Height, 2, 2);
    RunPass(state, [&](uint16_t* buffer) {
        VexaCore::ExposureThreadFX3::BinPixels(&Corrector(), buffer, &details);
    });
}

void BM_Fx3Readout_BinPackedPixels2x2(benchmark::State& state)
{
    const VexaCameraExposureDetails details(0, 0, Width, Height, 2, 2);
    RunPass(state, [&](uint16_t* buffer) {
        ExposureThreadFX3PixelTransforms::BinPackedPixels(&Corrector(), buffer, &details);
    });
}

// The 16-bit download's chain at XStart 1, bin 2 x 2: crop, then average.
void BM_Fx3Readout_Chain16(benchmark::State& state)
{
    const VexaCameraExposureDetails details(1, 0, Width - 2, Height, 2, 2);
    RunPass(state, [&](uint16_t* buffer) {
        ExposureThreadFX3PixelTransforms::CropRows(buffer, Height, Width, Width - 2, 1);
        VexaCore::ExposureThreadFX3::BinPixels(&Corrector(), buffer, &details);
    });
}

// The packed download's chain at XStart 3, bin 2 x 2: unpack, crop, sum.
void BM_Fx3Readout_ChainPacked(benchmark::State& state)
{
    const VexaCameraExposureDetails details(3, 0, Width - 8, Height, 2, 2);
    const int words = Width * 3 / 4 * Height;
    RunPass(state, [&](uint16_t* buffer) {
        ExposureThreadFX3PixelTransforms::UnpackAndCropPixels(&Corrector(), &details, buffer, words,
                                                              true);
    });
}

}   // namespace

BENCHMARK(BM_Fx3Readout_Memcpy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fx3Readout_UnpackAndCrop)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fx3Readout_Crop16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fx3Readout_BinPixels2x2)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fx3Readout_BinPackedPixels2x2)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fx3Readout_Chain16)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fx3Readout_ChainPacked)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
