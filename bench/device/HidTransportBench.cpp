// The HID transport on the simulated layer: one wheel status exchange (a 65-byte status
// request written, the 65-byte answer read) through HIDDeviceWindows, beside its physical
// reference, a memcpy of the same 130 bytes; and HIDDeviceManager::Cycle on an unchanged
// change count, which the wheel managers run before every operation (one comparison, no
// listing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device/detect/IUSBDetector.h"
#include "device/hid/HIDDeviceFilterEFW.h"
#include "device/hid/HIDDeviceManager.h"
#include "device/hid/HIDDeviceWindows.h"
#include "device/hid/HIDDeviceWrapper.h"
#include "sim/hid/SimHidPlatform.h"
#include "sim/hid/SimHidWheel.h"

using namespace VexaCore;

namespace {

class QuietDetector : public IUSBDetector
{
public:
    void Shutdown() override {}
    int ChangeCount() override { return 100; }
    void Lock() override {}
    void Unlock() override {}
};

void BM_HidStatusExchange(benchmark::State& state)
{
    VexaSim::SimHidPlatform hid;
    int id = hid.Plug(std::make_shared<VexaSim::SimHidWheel>(12345));
    HIDDeviceWindows device("Vexa Filter Wheel", "12345", hid.PathOf(id).c_str(), &hid);
    device.Open();
    unsigned char request[65] = {};
    request[1] = 0x37;
    unsigned char reply[65] = {};
    for (auto _ : state) {
        bool ok = device.WriteBytes(request, 65) && device.ReadBytes(reply, 65);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 130);
}
BENCHMARK(BM_HidStatusExchange);

void BM_HidStatusExchangeReferenceMemcpy(benchmark::State& state)
{
    unsigned char source[130] = {};
    unsigned char target[130];
    for (auto _ : state) {
        std::memcpy(target, source, sizeof target);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 130);
}
BENCHMARK(BM_HidStatusExchangeReferenceMemcpy);

void BM_HidManagerCycleUnchanged(benchmark::State& state)
{
    VexaSim::SimHidPlatform hid;
    hid.Plug(std::make_shared<VexaSim::SimHidWheel>(12345));
    hid.Plug(std::make_shared<VexaSim::SimHidWheel>(67890));
    QuietDetector detector;
    HIDDeviceWrapper wrapper(&hid);
    HIDDeviceFilterEFW filter;
    HIDDeviceManager manager(&detector, &wrapper, &filter);
    manager.Cycle();   // the one listing
    for (auto _ : state) {
        manager.Cycle();
        benchmark::DoNotOptimize(manager.DeviceUpdateCount());
    }
}
BENCHMARK(BM_HidManagerCycleUnchanged);

} // namespace
