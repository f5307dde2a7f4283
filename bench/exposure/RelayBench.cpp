// The relay exposure threads and the FlyCapture subframe copy, each beside its physical
// reference in the same run:
// - BM_RelayRemoteExposure: one 0 s ExposureThreadSkylo cycle over loopback against the
//   simulated service (no download time), start to image ready; x_raw_sockets is its time over
//   a raw loopback TCP exchange of the same image reply (BM_RawSocketCopy).
// - BM_RelayLegacyCopy: one ExposureThreadUSB1 cycle whose library answers at once, beside
//   BM_RelayLegacyCopy_Memcpy of the same bytes (x_memcpy).
// - BM_OstraSubframeCopy: the bounded subframe copy of a full 1296 x 964 frame at bins 1 and 2
//   (x_memcpy against a memcpy of the copied bytes).
// - BM_RelayRemotePoll: one ImageReady and one CameraState over loopback, the relay's poll.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchReference.h"
#include "bench/remote/RawLoopback.h"
#include "exposure/flycapture/ExposureControlOstra.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "exposure/threads/ExposureThreadSkylo.h"
#include "exposure/threads/ExposureThreadUSB1.h"
#include "remote/wrapper/SkyloWrapper.h"
#include "sim/remote/SimRemoteCameras.h"
#include "sim/remote/SimRemoteFrameReader.h"
#include "sim/remote/SimRemoteService.h"
#include "support/flycapture/FakeFlyCaptureImage.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using namespace VexaCore;
using namespace VexaSim;

namespace {

// A running service with one camera of width × height that downloads at once, and a wrapper
// connected to it.
struct RelayRemoteRig
{
    // Declared before cameras, which is built from a reference to it. Members are destroyed in
    // reverse order, so the service also outlives cameras.
    SimRemoteService service;
    SimRemoteCameras cameras{service};
    std::unique_ptr<SkyloWrapper> wrapper;
    // Null until Open has connected. The exposure and poll benchmarks pass it back to the wrapper
    // that returned it.
    void* camera = nullptr;

    // False leaves the rig partly built, with wrapper possibly still null. The destructor copes
    // with that, so a caller can simply return.
    bool Open(int width, int height)
    {
        SimRemoteDevice device;
        device.width = width;
        device.height = height;
        // No simulated download time, so the measured cycle is the relay's and the link's own
        // cost.
        device.downloadMs = 0;
        cameras.SetDevice(0, device);
        if (!service.Start())
            return false;
        wrapper = std::make_unique<SkyloWrapper>();
        // Each benchmark run opens a new rig in the same process, and connection attempts are
        // throttled. This comes before Connect so that the first attempt need not wait.
        SkyloWrapperTestAccess::MoveThrottleBack(*wrapper);
        wrapper->SetConnection("127.0.0.1", service.Port());
        camera = wrapper->Connect(0);
        return camera != nullptr;
    }

    ~RelayRemoteRig()
    {
        // The client is shut down and destroyed before the service stops, so it never faces a
        // vanished server. The check covers an Open that failed before the wrapper was made.
        if (wrapper)
            wrapper->Shutdown(true);
        wrapper.reset();
        service.Stop();
    }
};

// The 510 reply of an image of bytes: count, then the bytes.
std::vector<uint8_t> ImageReply(int bytes)
{
    // Four extra bytes for the count. The pixels stay zero, since only their number matters to the
    // timing.
    std::vector<uint8_t> payload(static_cast<size_t>(bytes) + 4);
    // Least significant byte first: 1920 x 1200 pixels give 4,608,000 bytes, 0x00465000, written
    // as 00 50 46 00.
    for (int i = 0; i < 4; ++i)
        payload[static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(bytes) >> (8 * i));
    return SimRemoteFrame(1, 510, payload.data(), payload.size());
}

// Starts one exposure and waits for its end; false when it failed.
bool Cycle(RelayExposureThread* thread,
           bool (*start)(RelayExposureThread*, VexaCameraExposureDetails*),
           VexaCameraExposureDetails* details)
{
    // The start call comes in as a function pointer because the callers' StartExposure belongs to
    // their concrete thread class, while the polling below needs just the base.
    if (!start(thread, details))
        return false;
    // Readiness is tested before failure, so an image that is ready counts as success. The loop
    // ends on one of these two flags alone.
    while (!thread->GetIsImageReady()) {
        if (thread->GetImageFailed())
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The raw exchange is timed in a scope of its own, so its sockets and buffers are gone before the
// rig starts. If they could not be opened, reference stays 0 and the cycle is still measured.
void BM_RelayRemoteExposure(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // Two bytes a pixel. The largest size, 9568 x 6380, gives 122,087,680, which fits an int.
    const int bytes = 2 * width * height;
    double reference = 0;
    {
        VexaBench::RawLoopback raw(ImageReply(bytes));
        if (raw.IsOpen())
            reference = VexaBench::BestSeconds([&] { raw.Exchange(); });
    }
    RelayRemoteRig rig;
    if (!rig.Open(width, height)) {
        state.SkipWithError("the service could not be reached");
        return;
    }
    // Declared after the rig, so it is destroyed first, while the wrapper and camera it was given
    // still exist.
    ExposureThreadSkylo thread(rig.camera, rig.wrapper.get(), false);
    VexaCameraExposureDetails details{0, 0, width, height, 1, 1};
    // It captures nothing and so converts to Cycle's plain function pointer. The downcast holds
    // because Cycle hands back the same thread it was passed.
    auto start = [](RelayExposureThread* t, VexaCameraExposureDetails* d) {
        return static_cast<ExposureThreadSkylo*>(t)->StartExposure(d, 0.0f);
    };
    VexaBench::LoopClock clock;
    int64_t cycles = 0;
    for (auto _ : state) {
        if (!Cycle(&thread, start, &details)) {
            state.SkipWithError("the exposure failed");
            return;
        }
        // The image can be ready before the thread has returned to Idle, and the next start must
        // find it idle. This wait is inside the timed loop.
        while (thread.GetExposureState() != ExposureState::Idle)
            std::this_thread::yield();
        // Keeps the service's records from piling up over a long run. The first clearing follows
        // the 64th cycle, so its cost is spread thinly.
        if (++cycles % 64 == 0)
            rig.service.ClearRecords();
    }
    clock.SetRatio(state, "x_raw_sockets", reference);
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    // Decimal megabytes; kIsRate divides the total by the elapsed time.
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}
// Wall time, because the service and the exposure thread work outside the benchmark's own thread
// and its CPU time would miss them.
BENCHMARK(BM_RelayRemoteExposure)
    ->Args({1920, 1200})
    ->Args({4096, 3000})
    ->Args({9568, 6380})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference as a row of its own, with the same reply and sizes as BM_RelayRemoteExposure so
// that the rows can be compared.
void BM_RawSocketCopy(benchmark::State& state)
{
    const int bytes = 2 * static_cast<int>(state.range(0)) * static_cast<int>(state.range(1));
    VexaBench::RawLoopback raw(ImageReply(bytes));
    if (!raw.IsOpen()) {
        state.SkipWithError("no loopback socket pair");
        return;
    }
    for (auto _ : state) {
        if (!raw.Exchange()) {
            state.SkipWithError("the connection was lost");
            return;
        }
    }
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawSocketCopy)
    ->Args({1920, 1200})
    ->Args({4096, 3000})
    ->Args({9568, 6380})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A legacy library whose camera is ready at once with a fixed image; the rest of the fake
// answers as usual.
class InstantLibrary : public VexaTest::FakeUSB1Wrapper
{
public:
    InstantLibrary(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height)
    {
        // A ramp that wraps at 16 bits: pixel 65535 holds 65535 and pixel 65536 holds 0 again.
        for (size_t i = 0; i < pixels_.size(); ++i)
            pixels_[i] = static_cast<unsigned short>(i);
    }
    int Bin(void*, int, int) override { return 0; }
    int Subframe(void*, int, int, int, int) override { return 0; }
    int SetPreview(void*, bool) override { return 0; }
    int StartExposure(void*, float) override { return 0; }
    // True from the first poll, so the cycle holds no wait for a camera.
    bool ImageReady(void*) override { return true; }
    int CameraState(void*) override { return 0; }
    // Reports the full frame at the origin with bins of 1, whatever Bin and Subframe were given.
    // The benchmark's details must therefore ask for the same frame.
    int GetImageData(void*, int* x, int* y, int* width, int* height, int* xBin, int* yBin) override
    {
        *x = *y = 0;
        *width = width_;
        *height = height_;
        *xBin = *yBin = 1;
        return 0;
    }
    // The buffer stays owned by this object and is not resized after construction, so the pointer
    // holds for the library's lifetime.
    unsigned short* ImageBuffer(void*) override { return pixels_.data(); }

private:
    int width_;
    int height_;
    std::vector<unsigned short> pixels_;
};

void BM_RelayLegacyCopy(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const size_t bytes = static_cast<size_t>(width) * height * 2;
    // Both vectors are written as they are built, which keeps first-touch page faults out of the
    // timed memcpy.
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes);
    const double reference =
        VexaBench::BestSeconds([&] { std::memcpy(to.data(), from.data(), bytes); });

    // Must outlive the thread, which keeps working through its address; the declaration order
    // ensures it.
    InstantLibrary library(width, height);
    ExposureThreadUSB1 thread(library.HandleOf(0), &library, false);
    VexaCameraExposureDetails details{0, 0, width, height, 1, 1};
    auto start = [](RelayExposureThread* t, VexaCameraExposureDetails* d) {
        return static_cast<ExposureThreadUSB1*>(t)->StartExposure(d, 0.0f);
    };
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        if (!Cycle(&thread, start, &details)) {
            state.SkipWithError("the exposure failed");
            return;
        }
        // As in the remote cycle, the next start waits for Idle, and the wait is timed.
        while (thread.GetExposureState() != ExposureState::Idle)
            std::this_thread::yield();
    }
    clock.SetRatio(state, "x_memcpy", reference);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_RelayLegacyCopy)
    ->Args({1920, 1200})
    ->Args({4096, 3000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RelayLegacyCopy_Memcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 2;
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Nothing reads the destination, so without this the compiler could drop the copy.
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
// No UseRealTime here, as the copy runs wholly on the benchmark's thread.
BENCHMARK(BM_RelayLegacyCopy_Memcpy)
    ->Args({1920, 1200})
    ->Args({4096, 3000})
    ->Unit(benchmark::kMillisecond);

void BM_OstraSubframeCopy(benchmark::State& state)
{
    const int bin = static_cast<int>(state.range(0));
    // Both bins divide evenly: bin 2 gives 648 x 482, or 624,672 bytes, against 2,498,688 at bin
    // 1.
    const int width = 1296 / bin;
    const int height = 964 / bin;
    VexaTest::FakeFlyCaptureImage image;
    image.SetData(VexaTest::WireBytes(static_cast<size_t>(width) * height * 2, 3));
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * 2);
    // Copies from the same image into the same buffer as the measured call, so the ratio shows the
    // cost of the subframe handling alone.
    const double reference =
        VexaBench::BestSeconds([&] { std::memcpy(out.data(), image.GetData(), out.size()); });
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        // Height goes before width; both are ints, so a swap would compile unnoticed.
        ExposureControlOstra::CopySubframe(&image, out.data(), height, width, 0, 0, width);
        benchmark::DoNotOptimize(out.data());
    }
    clock.SetRatio(state, "x_memcpy", reference);
    state.SetBytesProcessed(static_cast<int64_t>(out.size()) * state.iterations());
}
BENCHMARK(BM_OstraSubframeCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RelayRemotePoll(benchmark::State& state)
{
    RelayRemoteRig rig;
    // A small frame will do, since no image is fetched.
    if (!rig.Open(64, 48)) {
        state.SkipWithError("the service could not be reached");
        return;
    }
    int64_t polls = 0;
    for (auto _ : state) {
        // The answer is discarded because no exposure is running; a broken link shows in the
        // CameraState check that follows.
        benchmark::DoNotOptimize(rig.wrapper->ImageReady(rig.camera));
        if (rig.wrapper->CameraState(rig.camera) != 0) {
            state.SkipWithError("no reply");
            return;
        }
        // Each poll makes two requests, so the records are cleared after 4,096 of them.
        if (++polls % 2048 == 0)
            rig.service.ClearRecords();
    }
}
BENCHMARK(BM_RelayRemotePoll)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace
