// The camera managers as every per-camera facade call meets them, and the quick connect a host
// waits for.
//
// BM_FaceLockRelease: one LockCamera and ReleaseCamera through the registry's camera-manager
// face, with 1, 4 or 16 cameras in each of the libusb, legacy and remote managers. The handle
// names the newest camera of its manager (the managers search their lists in order, so it is
// the longest search): a mapped remote camera (the face's map lookup, then the remote manager
// with the foreign handle, then the check that the host handle still maps) or a libusb camera
// (the face's map lookup misses, the libusb manager finds it). The libusb cameras are small
// cameras on the real camera base (what is measured is the routing and the lookups, not a
// camera); the legacy and remote cameras are the real ones over fake wrappers, their foreign
// handles 101 upwards, as a remote service running this library numbers them.
//
// BM_QuickConnectReturn: the time until QuickConnectCamera answers while the worker is held in
// a creation (a scripted manager whose CreateCamera blocks): the resume search, the handle, the
// placeholder, the queued request, the log line and the signal. Each request is dropped again
// outside the timing (RemoveDevice of its device), so the lists keep their size.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/base/VexaCameraBase.h"
#include "camera/managers/CorvanHandleGenerator.h"
#include "camera/managers/VexaCameraManager.h"
#include "camera/managers/VexaCameraManagerFlyCapture.h"
#include "camera/managers/VexaCameraManagerSkylo.h"
#include "camera/managers/VexaCameraManagerUSB1.h"
#include "facade/CameraManagerFace.h"
#include "support/camera/ScriptedCameraManager.h"
#include "support/common/CallJournal.h"
#include "support/legacy/FakeUSB1Device.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/remote/FakeSkyloDevice.h"
#include "support/remote/MockSkyloWrapper.h"

namespace {

using namespace VexaCore;

// A libusb camera as small as the camera base allows: initialised, of the Vym type.
class BenchCamera : public VexaCameraBase
{
public:
    BenchCamera(void* handle, void* device) : VexaCameraBase(handle, device) { SetIsInit(true); }
    VexaUSBDeviceType GetDeviceType() override { return USBDeviceTypeVym; }
};

// The libusb manager with the factory replaced by BenchCamera; the same device is the same
// object.
class BenchLibUSBManager : public VexaCameraManager
{
public:
    using VexaCameraManager::VexaCameraManager;
    ~BenchLibUSBManager() override { ShutdownAndJoin(); }

protected:
    bool IsSameDevice(IVexaCameraEditor* camera, void* device) override
    {
        return camera->Device() == device;
    }
    IVexaCameraEditor* CreateCamera(void* handle, void* device) override
    {
        return new BenchCamera(handle, device);
    }
};

void* HandleOf(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Arguments: cameras per manager; 0 the handle names a remote camera, 1 a libusb one.
void BM_FaceLockRelease(benchmark::State& state)
{
    const int perManager = static_cast<int>(state.range(0));
    const bool libusbHandle = state.range(1) != 0;

    CorvanHandleGenerator generator;
    VexaTest::FakeUSB1Wrapper legacyWrapper;
    legacyWrapper.Init();
    ::testing::NiceMock<VexaTest::MockSkyloWrapper> remoteWrapper;
    // Libusb devices are only compared by address here.
    std::vector<std::unique_ptr<int>> libusbDevices;
    std::vector<std::unique_ptr<VexaTest::FakeUSB1Device>> legacyDevices;
    std::vector<std::unique_ptr<VexaTest::FakeSkyloDevice>> remoteDevices;
    for (int i = 0; i < perManager; ++i) {
        const uintptr_t foreign = 101 + static_cast<uintptr_t>(i);
        libusbDevices.push_back(std::make_unique<int>(i));
        legacyDevices.push_back(std::make_unique<VexaTest::FakeUSB1Device>(HandleOf(foreign)));
        legacyDevices.back()->serial = "L-" + std::to_string(i);
        remoteDevices.push_back(std::make_unique<VexaTest::FakeSkyloDevice>(HandleOf(foreign)));
        remoteDevices.back()->serial = "R-" + std::to_string(i);
    }
    {
        BenchLibUSBManager libusb(&generator);
        VexaCameraManagerFlyCapture flyCapture(&generator);
        VexaCameraManagerUSB1 legacy(&generator, &legacyWrapper);
        VexaCameraManagerSkylo remote(&generator, &remoteWrapper);
        CameraManagerFace face(&libusb, &flyCapture, &legacy, &remote, &generator);

        void* libusbHost = nullptr;
        void* remoteHost = nullptr;
        for (int i = 0; i < perManager; ++i) {
            // The libusb manager is offered plain objects: its CreateCamera never reads them.
            IVexaCameraEditor* camera =
                libusb.AddCamera(reinterpret_cast<ILibUSBDevice*>(libusbDevices[i].get()));
            IVexaCameraEditor* legacyCamera = legacy.AddCamera(legacyDevices[i].get());
            IVexaCameraEditor* remoteCamera = remote.AddCamera(remoteDevices[i].get());
            if (camera == nullptr || legacyCamera == nullptr || remoteCamera == nullptr) {
                state.SkipWithError("a camera was not made");
                return;
            }
            libusbHost = face.HostHandle(camera->GetDeviceType(), camera->GetHandle());
            (void)face.HostHandle(legacyCamera->GetDeviceType(), legacyCamera->GetHandle());
            remoteHost = face.HostHandle(remoteCamera->GetDeviceType(), remoteCamera->GetHandle());
        }
        void* host = libusbHandle ? libusbHost : remoteHost;
        IVexaCamera* probe = face.LockCamera(host);
        if (probe == nullptr) {
            state.SkipWithError("the handle names no camera");
            return;
        }
        face.ReleaseCamera(probe);

        for (auto _ : state) {
            IVexaCamera* camera = face.LockCamera(host);
            benchmark::DoNotOptimize(camera);
            face.ReleaseCamera(camera);
        }
        state.counters["cameras"] = static_cast<double>(face.NmrCamera());
        libusb.Shutdown();
        legacy.Shutdown();
        remote.Shutdown();
    }
}
BENCHMARK(BM_FaceLockRelease)
    ->ArgNames({"per_manager", "libusb"})
    ->ArgsProduct({{1, 4, 16}, {0, 1}});

void BM_QuickConnectReturn(benchmark::State& state)
{
    CorvanHandleGenerator generator;
    VexaTest::CallJournal journal;
    VexaTest::ScriptedCameraManager manager(&generator, &journal);
    VexaTest::ScriptedDevice held{1};
    VexaTest::ScriptedDevice device{2};

    // The worker takes the first request and stays in its creation for the whole run.
    manager.HoldCreations();
    manager.QuickConnectCamera(&held);
    if (!manager.WaitUntilHeld(1)) {
        state.SkipWithError("the creation was not held");
        manager.ReleaseCreations();
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        void* handle = manager.QuickConnectCamera(&device);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(handle);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        manager.RemoveDevice(&device);
    }
    manager.ReleaseCreations();
    manager.Shutdown();
}
BENCHMARK(BM_QuickConnectReturn)->UseManualTime();

}   // namespace
