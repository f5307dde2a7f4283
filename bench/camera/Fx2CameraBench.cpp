// A 0 s frame through a whole FX2 camera (Vym, SciCam, SonySci) built from power-up on the
// simulated bus: StartExposure, the exposure thread's init and download tasks through the real
// exposure control, ParDevice and libusb layer, the fix-ups and the publication, until the new
// image is published. bytes/s is the frame's 16-bit pixels per second; bridge_commands is the
// bridge commands per frame (the cooler's refresh, about one a second, adds a few). The
// reference, BM_Fx2CameraFrame_Memcpy, copies the frame's bytes by one memcpy, and x_memcpy is
// the frame's time over that copy.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReference.h"
#include "camera/fx2/VexaCameraSciCam.h"
#include "camera/fx2/VexaCameraSonySci.h"
#include "camera/fx2/VexaCameraVym.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/threads/IExposureInfo.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "sim/usb/SimFx2Ports.h"
#include "sim/usb/SimFx2StartupModel.h"
#include "sim/usb/SimUsbBus.h"
#include "support/camera/Fx2CameraRig.h"

namespace {

using VexaCore::VexaCameraType;

std::unique_ptr<VexaCore::IVexaCameraEditor> MakeCamera(VexaCameraType type, void* handle,
                                                        VexaCore::ILibUSBDevice* device)
{
    switch (type) {
        case VexaCameraType::CameraTypeSciCam:
            return std::make_unique<VexaCore::VexaCameraSciCam>(handle, device);
        case VexaCameraType::CameraTypeSonySci:
            return std::make_unique<VexaCore::VexaCameraSonySci>(handle, device);
        default:
            return std::make_unique<VexaCore::VexaCameraVym>(handle, device);
    }
}

// Waits until the camera publishes an image other than before; false when it failed.
bool WaitForImage(VexaCore::IExposureInfo* info, const VexaCore::IImageBuffer* before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (info->GetImageFailed())
            return false;
        if (info->GetIsImageReady() && info->GetImageBuffer() != before &&
            info->GetExposureState() == VexaCore::ExposureState::Idle)
            return true;
        std::this_thread::yield();
    }
    return false;
}

void BM_Fx2CameraFrame(benchmark::State& state)
{
    const auto type = static_cast<VexaCameraType>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const size_t bytes = 2 * static_cast<size_t>(width) * static_cast<size_t>(height);

    VexaSim::SimUsbBus bus;
    bus.SetTracing(false);
    {
        VexaTest::Fx2CameraRig rig(bus, type, VexaTest::Fx2CameraRig::FromPowerUp{});
        if (!rig.Ready()) {
            state.SkipWithError(rig.Problem().c_str());
            return;
        }
        // The SciCam camera's data-ready pin (port 0 pin 1) stays high.
        if (type == VexaCameraType::CameraTypeSciCam)
            rig.Board().WithPorts([](VexaSim::SimFx2Ports& ports) { ports.SetInputs(0, 0x02); });
        VexaSim::SimFx2CoolerModel cooler(rig.Controller(), rig.Board(), [](const std::string&) {});
        VexaSim::SimFx2StartupModel::Information information;
        information.width = width;
        information.height = height;
        rig.Controller().Startup().SetInformation(information);
        int handle = 0;
        auto camera = MakeCamera(type, &handle, rig.Device());
        if (!camera->IsInit()) {
            state.SkipWithError("the camera did not start");
            return;
        }
        VexaSim::SimFx2ImageSpec spec;
        spec.width = width;
        spec.height = height;
        rig.Controller().Image().Arm(spec);
        VexaCore::IExposureInfo* info = camera->GetExposureInfo();

        std::vector<unsigned char> destination(bytes);
        const std::vector<unsigned char> source(bytes, 0x5A);
        const double reference = VexaBench::BestSeconds([&] {
            std::memcpy(destination.data(), source.data(), bytes);
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        });
        const int commandsBefore = rig.Bridge().NmrCommands();
        VexaBench::LoopClock clock;
        for (auto _ : state) {
            rig.Controller().Image().Rearm();
            const VexaCore::IImageBuffer* before = info->GetImageBuffer();
            if (!camera->StartExposure(0.0f) || !WaitForImage(info, before)) {
                state.SkipWithError("the exposure failed");
                break;
            }
        }
        clock.SetRatio(state, "x_memcpy", reference);
        if (state.iterations() > 0)
            state.counters["bridge_commands"] =
                static_cast<double>(rig.Bridge().NmrCommands() - commandsBefore) /
                static_cast<double>(state.iterations());
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
        camera.reset();
        rig.Controller().Image().Disarm();
    }
}

void BM_Fx2CameraFrame_Memcpy(benchmark::State& state)
{
    const size_t bytes =
        2 * static_cast<size_t>(state.range(1)) * static_cast<size_t>(state.range(2));
    const std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void FrameSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"family", "width", "height"});
    for (VexaCameraType type : {VexaCameraType::CameraTypeVym, VexaCameraType::CameraTypeSciCam,
                                VexaCameraType::CameraTypeSonySci})
        for (auto [width, height] : {std::pair{640, 480}, std::pair{1392, 1040}})
            benchmark->Args({static_cast<int>(type), width, height});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

}   // namespace

BENCHMARK(BM_Fx2CameraFrame)->Apply(FrameSizes);
BENCHMARK(BM_Fx2CameraFrame_Memcpy)->Apply(FrameSizes);
