// Back-to-back 0 s exposures of the real FX3 exposure thread over the real FX3 device and
// libusb layer on the simulated bus, whose free-running stream holds a frame of the camera's
// size (E2V 528 x 528, IMX428 3208 x 2200, IMX455 9568 x 6380): each iteration is one
// exposure from its start to its published image, with the checksum stamp on and off, and one
// fast-mode frame (to the host's callback, here empty). Rows report frames per second and
// x_memcpy, a frame's time over one memcpy of its bytes in the same run.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReference.h"
#include "camera/VexaCameraDetails.h"
#include "device/fx3/FX3Device.h"
#include "device/fx3/FX3FPGAPowerUp.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX249.h"
#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorE2V.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX455.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX428.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "sim/usb/SimUsbBus.h"
#include "support/exposure/Fx3ExposureDoubles.h"
#include "support/usb/SimFx3Rig.h"

namespace {

using namespace VexaCore;

// The third benchmark argument. The first two modes time separate exposures, while Fast times
// frames of one exposure that keeps running. The enum is unscoped so that its values convert to
// the integers the argument lists take.
enum Mode
{
    Checksum = 0,
    NoChecksum = 1,
    Fast = 2,
};

// File-wide because CountFrame leaves its context pointers unused; atomic so the benchmark loop
// can poll it while frames are being delivered.
std::atomic<int> fastFrames{0};

void CountFrame(void*, int, int, int, int, int, int, void*)
{
    ++fastFrames;
}

// One camera of the given size on its own bus, its thread started.
struct Camera
{
    // Declared first, so it is destroyed last: the rig built on it must be gone before it.
    VexaSim::SimUsbBus bus;
    std::unique_ptr<VexaTest::SimFx3Rig> rig;
    std::unique_ptr<FX3Device> device;
    FX3FPGARegisterSetupSonyIMX249 setup;
    std::unique_ptr<FX3FPGAPowerUp> powerUp;
    VexaTest::FakeFx3Fpga fpga;
    VexaTest::FakeCameraOptions options;
    VexaTest::RecordingHotPixelRemover remover;
    ExposureThreadFX3WaitTimeSonyIMX428 wait;
    VexaCameraDetails details;
    std::unique_ptr<IExposureThreadFX3PixelCorrector> corrector;
    std::unique_ptr<ExposureThreadFX3> thread;
    VexaCameraExposureDetails exposure;

    Camera(int width, int height)
    {
        rig = std::make_unique<VexaTest::SimFx3Rig>(bus);
        rig->Camera().Fpga().SetConfiguredAtStart();
        rig->Camera().Readout().SetTiming(VexaSim::SimFx3Readout::Timing::Silent);
        device = std::make_unique<FX3Device>(&rig->Device());
        powerUp = std::make_unique<FX3FPGAPowerUp>(device.get(), &setup, false);
        powerUp->PowerUp();
        // Width alone picks the corrector, and any width other than 528 or 3208 falls through to
        // the IMX455 one, so a new sensor size needs its own branch here.
        if (width == 528)
            corrector = std::make_unique<ExposureThreadFX3PixelCorrectorE2V>(width, height, true);
        else if (width == 3208)
            corrector = std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(width, height,
                                                                                    true, false);
        else
            corrector = std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX455>(width, height,
                                                                                    true, false);
        // Two bytes a pixel: 528 x 528 gives 557,568 bytes. The cast comes first so the product is
        // computed in size_t.
        std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 2);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<unsigned char>(i * 7 + 1);
        rig->Stream().SetFrame(frame);
        rig->Stream().SetFreeRunning(true);
        details.SetSerialNumber("BENCH");
        // The thread gets raw pointers to the members above, so they must all exist before this
        // and outlive it.
        thread = std::make_unique<ExposureThreadFX3>(nullptr, &details, width, height, device.get(),
                                                     &fpga, powerUp.get(), &options,
                                                     corrector.get(), &wait, &remover, false);
        thread->Start();
        exposure = VexaCameraExposureDetails(0, 0, width, height, 1, 1);
    }
    ~Camera()
    {
        // Users go before what they point to: the thread uses powerUp and device, powerUp uses
        // device, and device uses the rig's device.
        thread.reset();
        powerUp.reset();
        device.reset();
        rig.reset();
    }
};

void BM_Fx3ZeroSecondExposure(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    const size_t bytes = static_cast<size_t>(width) * height * 2;
    // Measured before the camera exists, so its thread and free-running stream do not compete with
    // the copy.
    const double reference = [&] {
        std::vector<unsigned char> a(bytes, 1), b(bytes, 0);
        return VexaBench::BestSeconds([&] {
            std::memcpy(b.data(), a.data(), bytes);
            benchmark::DoNotOptimize(b.data());
        });
    }();
    Camera camera(width, height);
    ExposureThreadFX3& thread = *camera.thread;
    thread.SetInsertChecksum(mode == Checksum);
    if (mode == Fast) {
        // The callback and the zeroed count must be in place before the start, as frames may
        // arrive right after it.
        thread.SetFastCallback(&CountFrame);
        fastFrames = 0;
        thread.StartExposure(&camera.exposure, 0.0f, false, false, true);
    }
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        if (mode == Fast) {
            // Waits for the count to move past its value on entry: with 10 seen, the iteration
            // ends at 11 or more, so frames that arrive together count as one iteration.
            const int seen = fastFrames.load();
            while (fastFrames.load() == seen)
                std::this_thread::yield();
            continue;
        }
        // A refused start is retried until accepted, and that wait is part of the measured time.
        while (!thread.StartExposure(&camera.exposure, 0.0f, false, false))
            std::this_thread::yield();
        while (!thread.GetIsImageReady())
            std::this_thread::yield();
    }
    clock.SetRatio(state, "x_memcpy", reference);
    // The library divides the count by the elapsed time: 200 iterations in 2 s report 100.
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The fast exposure spans the whole loop, so it is ended here, after the ratio is taken and
    // before the camera is torn down.
    if (mode == Fast)
        thread.CancelExposure();
}

}   // namespace

// Larger sizes are listed row by row because a product would also pair widths with the wrong
// heights. Real time is used since the loop mostly waits for work done on another thread.
BENCHMARK(BM_Fx3ZeroSecondExposure)
    ->ArgNames({"width", "height", "mode"})
    ->ArgsProduct({{528}, {528}, {Checksum, NoChecksum, Fast}})
    ->Args({3208, 2200, Checksum})
    ->Args({3208, 2200, NoChecksum})
    ->Args({3208, 2200, Fast})
    ->Args({9568, 6380, Checksum})
    ->Args({9568, 6380, NoChecksum})
    ->Args({9568, 6380, Fast})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
