// The libusb device manager on a quiet bus (Cycle(true) and DeviceUpdateCount make no listing:
// one comparison of change counts), a full listing of 30 simulated cameras that a listener has
// taken, and parsing the built-in bridge images.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "device/detect/IUSBDetector.h"
#include "device/firmware/FX3FirmwareFile.h"
#include "device/firmware/FX3ImageFile.h"
#include "device/firmware/Fx2FirmwareImage.h"
#include "device/usb/ILibUSBDeviceListener.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/LibUSBDeviceManager.h"
#include "device/usb/VexaUSBVendorID.h"
#include "sim/usb/SimLibUSB.h"
#include "sim/usb/SimUsbBus.h"
#include "sim/usb/SimUsbPersonalityBase.h"

using namespace VexaCore;

namespace {

// Sets the device manager's idle calls against a forced full listing, and times the parsing of
// both firmware images. The detector's constant change count is what keeps the bus quiet. Rig
// joins it with the simulated bus, lister, manager and listener, and each manager benchmark builds
// its rig outside the timed loop.
class QuietDetector : public IUSBDetector
{
public:
    void Shutdown() override {}
    int ChangeCount() override { return 100; }
    void Lock() override {}
    void Unlock() override {}
};

// Accepts every device without storing the pointer, so a listing's time holds no listener work
// beyond the call.
class TakingListener : public ILibUSBDeviceListener
{
public:
    bool AddDevice(ILibUSBDevice*) override { return true; }
    bool RemoveDevice(ILibUSBDevice*) override { return true; }
};

// A bus with `cameras` FX2 cameras of the maker, listed once and taken by a listener.
struct Rig
{
    explicit Rig(int cameras)
    {
        bus.SetTracing(false);
        for (int i = 0; i < cameras; ++i)
            bus.Plug(std::make_shared<VexaSim::SimGenericDevice>(VexaUSBVendorID, 0xDF29));
        manager.AddListener(&listener, true);
    }
    ~Rig()
    {
        // The destructor body runs before any member is destroyed, so the lister shuts down with
        // the bus and libusb layer still alive, ahead of the teardown check.
        lister.Shutdown();
        bus.CheckTeardown();
    }

    // Declaration order is construction order: each initialiser below uses only members declared
    // above it.
    VexaSim::SimUsbBus bus;
    VexaSim::SimLibUSB usb{bus};
    QuietDetector detector;
    LibUSBDeviceFilterStandard filter;
    LibUSBDeviceListerWindows lister{&detector, &usb, &filter, false};
    LibUSBDeviceManager manager{&lister, false};
    TakingListener listener;
};

void BM_CycleOnAQuietBus(benchmark::State& state)
{
    Rig rig(30);
    for (auto _ : state)
        rig.manager.Cycle(true);
}
BENCHMARK(BM_CycleOnAQuietBus);

void BM_DeviceUpdateCountOnAQuietBus(benchmark::State& state)
{
    Rig rig(30);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.manager.DeviceUpdateCount());
}
BENCHMARK(BM_DeviceUpdateCountOnAQuietBus);

void BM_FullListingOf30Cameras(benchmark::State& state)
{
    // The change count is constant here too; passing false to Cycle is what makes every iteration
    // list again.
    Rig rig(30);
    for (auto _ : state)
        rig.manager.Cycle(false);
    // The 30 repeats the rig's size; the two must change together to keep a per-camera rate.
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_FullListingOf30Cameras)->Unit(benchmark::kMicrosecond);

void BM_ParseBuiltInFx3Image(benchmark::State& state)
{
    for (auto _ : state) {
        FX3ImageFile image(FX3FirmwareFile::Bytes(), FX3FirmwareFile::NmrByte());
        benchmark::DoNotOptimize(image.IsValid());
    }
    state.SetBytesProcessed(state.iterations() * FX3FirmwareFile::NmrByte());
}
BENCHMARK(BM_ParseBuiltInFx3Image)->Unit(benchmark::kMicrosecond);

void BM_ParseBuiltInFx2Table(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh image each time, so no iteration starts from the result of the one before.
        Fx2FirmwareImage image;
        benchmark::DoNotOptimize(ParseFx2HexImage(image));
    }
}
BENCHMARK(BM_ParseBuiltInFx2Table)->Unit(benchmark::kMicrosecond);

} // namespace
