// Cost of a log call: with every sink off (the common case, which components rely on to log
// freely), with a host callback, and with the file sink under contention.
#include <benchmark/benchmark.h>

#include "core/diagnostics/VexaDebug.h"
#include "support/common/TempFolder.h"

using VexaCore::VexaDebug;

namespace {

void NoOp(const char* text)
{
    benchmark::DoNotOptimize(text);
}

void BM_WriteLine_NoSink(benchmark::State& state)
{
    VexaDebug log;
    int i = 0;
    for (auto _ : state) {
        log.WriteLine("%s: value %d of %d", "camera", i, 42);
        ++i;
    }
}
BENCHMARK(BM_WriteLine_NoSink);

void BM_WriteLine_Callback(benchmark::State& state)
{
    VexaDebug log;
    log.SetDebugCallback(&NoOp);
    int i = 0;
    for (auto _ : state) {
        // About 100 characters once formatted.
        log.WriteLine("%s: exposure %d of %d finished, %d rows read, state %s, temperature %d.%d",
                      "CameraFX3 serial 0012345", i, 1000, 2048, "Downloading", -15, 3);
        ++i;
    }
}
BENCHMARK(BM_WriteLine_Callback);

// One log shared by the benchmark's threads; built by the first run that needs it.
VexaDebug& SharedLog(bool file)
{
    static VexaTest::TempFolder folder;
    static VexaDebug fileLog;
    static VexaDebug callbackLog;
    static bool ready = [] {
        fileLog.SetDebugDir(folder.Path().c_str());
        fileLog.SetAllowFileWriting(true);
        callbackLog.SetDebugCallback(&NoOp);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    return file ? fileLog : callbackLog;
}

void BM_WriteLine_File(benchmark::State& state)
{
    VexaDebug& log = SharedLog(true);
    int i = 0;
    for (auto _ : state) {
        log.WriteLine("thread %d line %d of the file benchmark", state.thread_index(), i);
        ++i;
    }
}
BENCHMARK(BM_WriteLine_File)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

void BM_WriteLine_CallbackContended(benchmark::State& state)
{
    VexaDebug& log = SharedLog(false);
    int i = 0;
    for (auto _ : state) {
        log.WriteLine("thread %d line %d of the callback benchmark", state.thread_index(), i);
        ++i;
    }
}
BENCHMARK(BM_WriteLine_CallbackContended)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

} // namespace
