// Cost of raising an event and of one camera I/O exchange. Fire runs at every percent of an
// image download, so its guarded snapshot must stay cheap.
#include <benchmark/benchmark.h>

#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "core/events/EventHandler.h"
#include "core/events/EventInfo.h"
#include "core/threading/VexaLock.h"

namespace {

struct Subscriber
{
    void OnEvent() { benchmark::DoNotOptimize(++calls); }
    int calls = 0;
};

void BM_EventHandlerFire(benchmark::State& state)
{
    Subscriber subscriber;
    VexaCore::EventHandler publisher;
    for (int64_t i = 0; i < state.range(0); ++i)
        publisher.Add(new VexaCore::EventInfo<Subscriber>(&subscriber, &Subscriber::OnEvent));
    for (auto _ : state)
        publisher.Fire();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventHandlerFire)->Arg(0)->Arg(1)->Arg(3);

struct Part
{
    int DoRead(int channel) { return channel + 1; }
};

// The pattern of every camera part: a one-call task built, run under the I/O lock and deleted.
void BM_PerformTaskOneCallTask1(benchmark::State& state)
{
    VexaCore::VexaLock ioLock;
    Part part;
    for (auto _ : state) {
        int result = VexaCore::ICameraIO::PerformTask(
            &ioLock, new VexaCore::Task1<Part, int, int>(&part, &Part::DoRead, 3), true);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerformTaskOneCallTask1);

} // namespace
