// The image fix-ups on a full 9576 x 6388 frame (background near 1000 with seeded noise,
// 0.01 % hot pixels, 100 bad columns as singles, pairs and runs), each pass alone and the whole
// pipeline as the standard exposure thread runs it: hot-pixel removal (automatic, the list from
// the previous frame), column repair, post-processing (no step applies at this width) and the
// stamp. Only the pass is timed (manual time): the frame is restored from a pristine copy
// outside the timing. Every row carries x_memcpy, its mean time over the median of five
// memcpy of the frame between two buffers touched beforehand (measured just before the row's
// loop), and bytes per second of the frame; BM_FixupFrame_Memcpy is that reference as a row of its own. Before timing, each row
// checks a digest of its output against the plain forms of tests/support/exposure once.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReference.h"
#include "camera/VexaCameraDetails.h"
#include "core/threading/VexaLock.h"
#include "device/eeprom/EEPDeviceEmpty.h"
#include "exposure/fixups/ColumnRepair.h"
#include "exposure/fixups/HotPixelAnalysis.h"
#include "exposure/fixups/HotPixelCorrector.h"
#include "exposure/fixups/HotPixelRemover.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/exposure/FixupReferences.h"

using namespace VexaCore;

namespace {

constexpr int Width = 9576;
constexpr int Height = 6388;
constexpr size_t Pixels = static_cast<size_t>(Width) * Height;
constexpr size_t FrameBytes = 2 * Pixels;

// The bad sensor columns: 40 singles, 15 pairs and 6 runs of 5, spread over the sensor.
std::vector<unsigned short> BadColumns()
{
    std::vector<unsigned short> columns;
    int at = 37;
    const auto add = [&](int run) {
        for (int k = 0; k < run; ++k)
            columns.push_back(static_cast<unsigned short>(at + k));
        at += 150 + 7 * run;
    };
    for (int i = 0; i < 40; ++i)
        add(1);
    for (int i = 0; i < 15; ++i)
        add(2);
    for (int i = 0; i < 6; ++i)
        add(5);
    return columns;
}

// What every row shares, made once: the frame, its copy to restore from, and the reference.
struct Shared
{
    std::vector<uint16_t> pristine;
    std::vector<uint16_t> work;

    Shared() : pristine(VexaTest::NoisyFrame(Width, Height, 2024, 1000, 20, 10000)), work(pristine)
    {}

    void Restore() { std::memcpy(work.data(), pristine.data(), FrameBytes); }

    // The reference: the median of five copies of the frame between the two buffers (both
    // touched already), measured just before a row's loop, so that the ratio of each row is
    // taken against the machine as it is at that moment.
    double MemcpySeconds()
    {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            Restore();
            benchmark::ClobberMemory();
            runs.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[2];
    }
};

Shared& Frame()
{
    static Shared shared;
    return shared;
}

// Times pass over the restored frame at every iteration and writes the row's counters.
// restore puts the frame back as it was before the pass (by default: all of it).
template <class Pass, class Restore>
void TimePass(benchmark::State& state, Pass pass, Restore restore)
{
    Shared& frame = Frame();
    const double reference = frame.MemcpySeconds();
    double total = 0.0;
    for (auto _ : state) {
        restore();
        const auto start = std::chrono::steady_clock::now();
        pass(frame.work.data());
        benchmark::ClobberMemory();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
    }
    if (state.iterations() > 0)
        state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / reference;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FrameBytes));
}

template <class Pass>
void TimePass(benchmark::State& state, Pass pass)
{
    TimePass(state, pass, [] { Frame().Restore(); });
}

// Runs pass once on a restored frame and compares its digest with expected's.
template <class Pass>
bool Checked(benchmark::State& state, Pass pass, const std::vector<uint16_t>& expected)
{
    Shared& frame = Frame();
    frame.Restore();
    pass(frame.work.data());
    if (VexaTest::Digest(frame.work.data(), Pixels) !=
        VexaTest::Digest(expected.data(), expected.size())) {
        state.SkipWithError("the output differs from the plain form's");
        return false;
    }
    return true;
}

std::vector<int> HotList()
{
    std::vector<int> hot;
    double threshold = 0.0;
    HotPixelAnalysis::Analyse(Frame().pristine.data(), Width, Height, 1, hot, &threshold);
    return hot;
}

// n listed pixels: the frame's hot pixels first, then evenly spread others.
std::vector<int> Listed(size_t n)
{
    std::vector<int> list = HotList();
    if (list.size() > n)
        list.resize(n);
    const size_t step = Pixels / (n + 1);
    for (size_t i = 1; list.size() < n; ++i)
        list.push_back(static_cast<int>(i * step));
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

VexaCameraExposureDetails FullFrame()
{
    return VexaCameraExposureDetails(0, 0, Width, Height, 1, 1);
}

// The exposure-thread's parts for this sensor.
struct Parts
{
    VexaLock io;
    VexaCameraDetails details;
    std::unique_ptr<ColumnRepair> columns;
    VexaCameraExposureDetails exposure = FullFrame();

    explicit Parts(int sensorWidth = Width)
    {
        details.SetWidthAndHeight(sensorWidth, Height);
        details.SetColourType(CameraColourType::Monochrome);
        columns = std::make_unique<ColumnRepair>(&io, &details, &EEPDeviceEmpty::App);
        std::vector<unsigned short> bad = BadColumns();
        columns->SetColumns(static_cast<int>(bad.size()), bad.data());
        columns->FixColumns(true);
    }
};

std::vector<int> MappedBadColumns()
{
    std::vector<int> mapped;
    for (unsigned short c : BadColumns())
        mapped.push_back(c);
    return mapped;
}

void BM_FixupFrame_Memcpy(benchmark::State& state)
{
    Shared& frame = Frame();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(frame.work.data(), frame.pristine.data(), FrameBytes);
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["x_memcpy"] = 1.0;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FrameBytes));
}

void BM_HotPixelAnalysis(benchmark::State& state)
{
    const VexaTest::ReferenceHotPixels reference = VexaTest::ReferenceAnalyse(Frame().pristine, 1);
    std::vector<int> hot;
    double threshold = 0.0;
    HotPixelAnalysis::Analyse(Frame().pristine.data(), Width, Height, 1, hot, &threshold);
    if (hot != reference.hot || threshold != reference.threshold) {
        state.SkipWithError("the analysis differs from the plain form's");
        return;
    }
    TimePass(state, [&](uint16_t* pixels) {
        HotPixelAnalysis::Analyse(pixels, Width, Height, 1, hot, &threshold);
    });
    state.counters["hot"] = static_cast<double>(hot.size());
}

void BM_HotPixelCorrection(benchmark::State& state)
{
    const std::vector<int> list = Listed(static_cast<size_t>(state.range(0)));
    const int workers = static_cast<int>(state.range(1));
    HotPixelCorrector corrector(workers);
    // A list below the corrector's serial bound stays on the calling thread.
    const int threads = list.size() < HotPixelCorrector::SerialBelow ? 1 : corrector.Workers();
    state.SetLabel(std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
    std::vector<uint16_t> expected = Frame().pristine;
    VexaTest::ReferenceCorrect(expected, Width, Height, list, VexaTest::ReferenceExclusion::None,
                               0.0, {});
    const auto pass = [&](uint16_t* pixels) { corrector.Correct(pixels, Width, Height, list, {}); };
    if (!Checked(state, pass, expected))
        return;
    // Only the listed pixels change: putting them back restores the frame (a whole copy would
    // cost far more than a short list's correction, and keep the row from ever ending).
    std::vector<uint16_t> saved;
    for (int d : list)
        saved.push_back(Frame().pristine[static_cast<size_t>(d)]);
    Frame().Restore();
    TimePass(state, pass, [&] {
        uint16_t* work = Frame().work.data();
        for (size_t i = 0; i < list.size(); ++i)
            work[list[i]] = saved[i];
    });
    state.counters["listed"] = static_cast<double>(list.size());
}

void BM_RemoveHotPixelsAutomatic(benchmark::State& state)
{
    HotPixelRemover remover;
    remover.HotPixelAutoRemoval(true, nullptr);
    std::vector<uint16_t> previous = Frame().pristine;
    remover.RemoveHotPixels(previous.data(), Width, Height);   // the list of the frame before
    std::vector<uint16_t> expected = Frame().pristine;
    VexaTest::ReferenceCorrect(expected, Width, Height, HotList(),
                               VexaTest::ReferenceExclusion::None, 0.0, {});
    const auto pass = [&](uint16_t* pixels) { remover.RemoveHotPixels(pixels, Width, Height); };
    if (!Checked(state, pass, expected))
        return;
    TimePass(state, pass);
}

void BM_RepairColumns(benchmark::State& state)
{
    Parts parts;
    std::vector<uint16_t> expected = Frame().pristine;
    VexaTest::ReferenceRepairColumns(expected, Width, Height, MappedBadColumns(), false);
    const auto pass = [&](uint16_t* pixels) {
        parts.columns->RepairColumns(pixels, &parts.exposure);
    };
    if (!Checked(state, pass, expected))
        return;
    TimePass(state, pass);
    state.counters["columns"] = static_cast<double>(parts.columns->NmrColumn());
}

void BM_Linearise(benchmark::State& state)
{
    Parts parts(PostProcessor::LinearisedWidth);
    PostProcessor processor(VexaCameraType::CameraTypeZelk, &parts.details);
    processor.SetProcessingFlags(IPostProcessor::LineariseFlag);
    ImageInfo info;
    info.SetWidth(Width);
    info.SetHeight(Height);
    std::vector<uint16_t> table(PostProcessor::TableSize);
    PostProcessor::BuildLinearisationTable(table.data());
    std::vector<uint16_t> expected = Frame().pristine;
    for (uint16_t& v : expected)
        v = table[v];
    const auto pass = [&](uint16_t* pixels) { processor.Process(info, pixels, false, false); };
    if (!Checked(state, pass, expected))
        return;
    TimePass(state, pass);
}

void BM_PreCharge(benchmark::State& state)
{
    // The frame's values as (reference, signal) pairs: half as many pixels.
    PostProcessor processor(VexaCameraType::CameraTypeZelk, nullptr);
    ImageInfo info;
    info.SetWidth(Width / 2);
    info.SetHeight(Height);
    info.SetHasPrecharge(true);
    std::vector<uint16_t> expected = Frame().pristine;
    for (size_t k = 0; k < Pixels / 2; ++k)
        expected[k] = static_cast<uint16_t>(
            std::max(0, static_cast<int>(expected[2 * k + 1]) - expected[2 * k]));
    const auto pass = [&](uint16_t* pixels) { processor.Process(info, pixels, false, false); };
    if (!Checked(state, pass, expected))
        return;
    TimePass(state, pass);
}

void BM_OddBin3(benchmark::State& state)
{
    // Bin 3 takes about three source rows for two output rows: 4258 rows from the 6388.
    constexpr int Outputs = Height * 2 / 3 - 1;
    PostProcessor processor(VexaCameraType::CameraTypeZelk, nullptr);
    ImageInfo info;
    info.SetWidth(Width);
    info.SetHeight(Outputs);
    info.SetYBin(3);
    info.SetIsOddBin(true);
    info.SetImageBufferSize(static_cast<int>(FrameBytes));
    std::vector<uint16_t> expected = Frame().pristine;
    {
        const std::vector<uint16_t>& in = Frame().pristine;
        int c = 2;
        int d = 1;
        size_t p = 0;
        for (int i = 0; i < Outputs; ++i) {
            for (int x = 0; x < Width; ++x)
                expected[static_cast<size_t>(i) * Width + x] = static_cast<uint16_t>(
                    std::min(65535, (d * in[(p + 1) * Width + x] + c * in[p * Width + x]) / 2));
            if (c != 1) {
                p += 1, c -= 1, d += 1;
            } else {
                p += 2, c = 2, d = d - 1;
            }
        }
    }
    const auto pass = [&](uint16_t* pixels) { processor.Process(info, pixels, false, false); };
    if (!Checked(state, pass, expected))
        return;
    TimePass(state, pass);
}

void BM_StampImageSignature(benchmark::State& state)
{
    SetImageSignatureEnabled(true);
    // The code from the CRC of the central third, bit by bit.
    std::vector<uint16_t> expected = Frame().pristine;
    std::vector<uint8_t> bytes;
    for (int y = Height / 3; y < 2 * (Height / 3); ++y)
        for (int x = Width / 3; x < 2 * (Width / 3); ++x) {
            const uint16_t v = expected[static_cast<size_t>(y) * Width + x];
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
    if (VexaTest::ReferenceCrc(bytes) !=
        ImageSignatureCentralCrc(Frame().pristine.data(), Width, Height)) {
        state.SkipWithError("the CRC differs from the plain form's");
        return;
    }
    StampImageSignature(expected.data(), Width, Height);
    if (!VerifyImageSignature(expected.data(), Width, Height)) {
        state.SkipWithError("the stamp does not verify");
        return;
    }
    TimePass(state, [](uint16_t* pixels) { StampImageSignature(pixels, Width, Height); });
}

void BM_FixupPipeline(benchmark::State& state)
{
    SetImageSignatureEnabled(true);
    Parts parts;
    HotPixelRemover remover;
    remover.HotPixelAutoRemoval(true, nullptr);
    PostProcessor processor(VexaCameraType::CameraTypeZelk, &parts.details);
    ImageInfo info;
    info.SetWidth(Width);
    info.SetHeight(Height);
    std::vector<uint16_t> previous = Frame().pristine;
    remover.RemoveHotPixels(previous.data(), Width, Height);

    std::vector<uint16_t> expected = Frame().pristine;
    VexaTest::ReferenceCorrect(expected, Width, Height, HotList(),
                               VexaTest::ReferenceExclusion::None, 0.0, {});
    VexaTest::ReferenceRepairColumns(expected, Width, Height, MappedBadColumns(), false);
    StampImageSignature(expected.data(), Width, Height);

    const auto pass = [&](uint16_t* pixels) {
        remover.RemoveHotPixels(pixels, Width, Height);
        parts.columns->RepairColumns(pixels, &parts.exposure);
        processor.Process(info, pixels, false, false);
        StampImageSignature(pixels, Width, Height);
    };
    if (!Checked(state, pass, expected))
        return;
    TimePass(state, pass);
    const size_t listed = HotList().size();
    const unsigned threads = listed < HotPixelCorrector::SerialBelow
        ? 1u
        : std::max(1u, std::thread::hardware_concurrency());
    state.SetLabel(std::to_string(listed) + " listed, correction on " + std::to_string(threads) +
                   (threads == 1 ? " thread" : " threads"));
}

void CorrectionSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"listed", "workers"});
    const int parallel = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int listed : {0, 100, 1000, 4096, 10000, 1000000})
        for (int workers : {1, parallel})
            benchmark->Args({listed, workers});
}

}   // namespace

BENCHMARK(BM_FixupFrame_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotPixelAnalysis)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotPixelCorrection)
    ->Apply(CorrectionSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveHotPixelsAutomatic)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairColumns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linearise)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreCharge)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OddBin3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampImageSignature)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixupPipeline)->UseManualTime()->Unit(benchmark::kMillisecond);
