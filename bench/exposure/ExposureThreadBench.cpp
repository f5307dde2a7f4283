// The standard exposure thread and the message windows.
//
// BM_StartToPublication: from StartExposure to the exposure-ready message of one camera-timed
// exposure of a 1024 x 1024 frame, over instant fakes (the scripted control writes its pattern
// into the frame in each download) with the fix-ups off, with and without the image stamp.
// Its x_memcpy column is the time per exposure over one memcpy of the frame's 2 MiB, so it
// reads as "so many frame copies' worth" of work and hand-offs.
//
// BM_PostAndDrain: PostWindowMessage and the host's GetWindowMessage, per message, for a
// batch of messages posted and then drained, and one message at a time. Its x_eventfd column
// is the time per message over one eventfd write and read, the cheapest wake-up the kernel
// offers a host that polls the window's descriptor.
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include "bench/BenchReference.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/threads/ExposureThreadStandard.h"
#include "platform/MessageWindow.h"
#include "support/camera/FakeVexaCamera.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/exposure/ExposureThreadDoubles.h"

namespace {

constexpr int Side = 1024;
constexpr size_t FrameBytes = 2u * Side * Side;

double MemcpyFrameSeconds()
{
    std::vector<unsigned char> source(FrameBytes, 0x5A);
    std::vector<unsigned char> destination(FrameBytes, 0);
    return VexaBench::BestSeconds([&] {
        std::memcpy(destination.data(), source.data(), FrameBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    });
}

// The exposure-ready message as a hand-off to the benchmark's loop.
class PublishedSignal : public VexaCore::IWindowMessage
{
public:
    void Set(VexaCore::HWND, int, int, int) override {}
    void Fire() override
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            fired_ = true;
        }
        cv_.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        cv_.wait(hold, [this] { return fired_; });
        fired_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool fired_ = false;
};

void BM_StartToPublication(benchmark::State& state)
{
    const bool stamp = state.range(0) != 0;
    const bool stampWas = VexaCore::ImageSignatureEnabled();
    VexaCore::SetImageSignatureEnabled(stamp);
    const double reference = MemcpyFrameSeconds();

    VexaTest::FakeCameraIO io;
    VexaTest::CallJournal journal(&io);
    VexaTest::FakeVexaCamera camera;
    camera.Details().SetWidthAndHeight(Side, Side);
    camera.Settings().ResetSubframe();
    VexaTest::JournalingSensorControl sensor(&journal);
    VexaTest::ScriptedExposureControl control(&journal);
    PublishedSignal published;
    {
        // Fix-ups off: no remover, repair, post-processor or overlap control in the camera.
        VexaCore::ExposureThreadStandard thread(&io, &camera.Details(), &sensor, &camera.Settings(),
                                                &control, nullptr, nullptr, nullptr, &camera,
                                                &published);
        thread.Start();
        VexaBench::LoopClock clock;
        for (auto _ : state) {
            if (!thread.StartExposure(&camera.Settings(), 0.001f, false, false)) {
                state.SkipWithError("a start was refused");
                break;
            }
            published.Wait();
            // A handful of entries per exposure; kept, the journal would grow without bound.
            journal.Clear();
        }
        clock.SetRatio(state, "x_memcpy", reference);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(FrameBytes));
    VexaCore::SetImageSignatureEnabled(stampWas);
}
BENCHMARK(BM_StartToPublication)->ArgName("stamp")->Arg(0)->Arg(1)->UseRealTime();

double EventfdSeconds(int rounds)
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const double seconds = VexaBench::BestSeconds([&] {
        for (int i = 0; i < rounds; ++i) {
            (void)::eventfd_write(fd, 1);
            eventfd_t value = 0;
            (void)::eventfd_read(fd, &value);
            benchmark::DoNotOptimize(value);
        }
    });
    ::close(fd);
    return seconds / rounds;
}

void BM_PostAndDrain(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    const double reference = EventfdSeconds(10000);
    const VexaCore::HWND window = VexaCore::Platform::CreateMessageWindow(batch);
    VexaCore::Platform::WindowMessageRecord record;
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            (void)VexaCore::Platform::PostWindowMessage(window, 0x8001, i, 0);
        for (int i = 0; i < batch; ++i)
            (void)VexaCore::Platform::GetWindowMessage(window, &record, 0);
        benchmark::DoNotOptimize(record);
    }
    clock.SetRatio(state, "x_eventfd", reference * batch);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
    VexaCore::Platform::DestroyMessageWindow(window);
}
BENCHMARK(BM_PostAndDrain)->ArgName("batch")->Arg(1)->Arg(1000);

}   // namespace
