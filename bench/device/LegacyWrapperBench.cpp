// The cost of the legacy binding on the legacy exposure thread's hot path (ImageReady, polled
// every millisecond): through USB1Wrapper against a direct call of the same entry point in the
// same simulated library, so the two read as a ratio (they differ by one acquire load and a
// virtual call). A missing entry point costs a symbol lookup at every call.
#include <benchmark/benchmark.h>

#include "device/legacy/CorvanCCD.h"
#include "device/legacy/USB1Wrapper.h"
#include "sim/legacy/SimCorvanLibrary.h"

namespace {

using VexaSim::SimCorvanLibrary;

// A library with one camera, recording off so that the call log does not grow.
struct LegacyRig
{
    explicit LegacyRig(const char* path) : sim(path), wrapper(path)
    {
        sim.Plug(0, "Legacy", "L-0");
        sim.SetRecording(false);
        wrapper.Init();
        handle = wrapper.Connect(0);
    }

    SimCorvanLibrary sim;
    VexaCore::USB1Wrapper wrapper;
    void* handle = nullptr;
};

void BM_ImageReadyDirect(benchmark::State& state)
{
    LegacyRig rig(SimCorvanLibrary::FullPath());
    auto entry = reinterpret_cast<CorvanImageReadyFn>(rig.sim.Symbol("CorvanImageReady"));
    if (entry == nullptr || rig.handle == nullptr) {
        state.SkipWithError("no simulated library");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(entry(rig.handle));
}
BENCHMARK(BM_ImageReadyDirect);

void BM_ImageReadyThroughWrapper(benchmark::State& state)
{
    LegacyRig rig(SimCorvanLibrary::FullPath());
    if (rig.handle == nullptr) {
        state.SkipWithError("no simulated library");
        return;
    }
    VexaCore::IUSB1Wrapper& wrapper = rig.wrapper;
    for (auto _ : state)
        benchmark::DoNotOptimize(wrapper.ImageReady(rig.handle));
}
BENCHMARK(BM_ImageReadyThroughWrapper);

// The partial library lacks CorvanImageReady: every call looks it up again and answers false.
void BM_ImageReadyMissingEntry(benchmark::State& state)
{
    LegacyRig rig(SimCorvanLibrary::PartialPath());
    VexaCore::IUSB1Wrapper& wrapper = rig.wrapper;
    for (auto _ : state)
        benchmark::DoNotOptimize(wrapper.ImageReady(rig.handle));
    state.counters["lookups"] = static_cast<double>(rig.wrapper.NmrLookups());
}
BENCHMARK(BM_ImageReadyMissingEntry);

} // namespace
