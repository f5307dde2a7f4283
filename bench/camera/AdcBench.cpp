// The Brivo ADC control over the simulated bridge: the system's own libusb layer, bridge
// devices and EEPROM, the simulated bridge and camera answering, nothing spent waiting. Each
// operation is one action under the camera I/O lock, so the time it holds that lock is how
// long an image download waits behind it; the counters give that time and the bridge commands
// one operation needs (an ADC load is 408 pin commands).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "camera/controls/blacklevel/ADCControlBrivo.h"
#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/preview/PreviewControl.h"
#include "core/deferred/ICameraIO.h"
#include "core/threading/VexaLock.h"
#include "device/eeprom/EEPDevice.h"
#include "device/fx2/ParModeInitDataType.h"
#include "exposure/records/ExposureSettings.h"
#include "sim/usb/SimBrivoAdc.h"
#include "sim/usb/SimFx2Controller.h"
#include "sim/usb/SimUsbBus.h"
#include "support/usb/Fx2Devices.h"
#include "support/usb/SimFx2Rig.h"

namespace {

using namespace VexaCore;
using Clock = std::chrono::steady_clock;

// A camera I/O lock that measures how long it is held, from the outermost Lock to its Unlock.
class TimedCameraIO : public ICameraIO
{
public:
    void Lock() override
    {
        lock_.Lock();
        if (depth_++ == 0)
            since_ = Clock::now();
    }
    void Unlock() override
    {
        if (--depth_ == 0) {
            const double held = std::chrono::duration<double>(Clock::now() - since_).count();
            total_ += held;
            longest_ = std::max(longest_, held);
            ++holds_;
        }
        lock_.Unlock();
    }
    bool TryLock() override
    {
        if (!lock_.TryLock())
            return false;
        if (depth_++ == 0)
            since_ = Clock::now();
        return true;
    }

    void Reset() { total_ = longest_ = 0.0, holds_ = 0; }
    double Total() const { return total_; }
    double Longest() const { return longest_; }
    int Holds() const { return holds_; }

private:
    VexaLock lock_;
    int depth_ = 0;   // guarded by the lock
    Clock::time_point since_;
    double total_ = 0.0;
    double longest_ = 0.0;
    int holds_ = 0;
};

// A Brivo camera's ADC control over a simulated bridge, with both ADC blocks in its EEPROM.
struct AdcBench
{
    VexaSim::SimUsbBus bus;
    VexaTest::SimFx2Rig rig{bus};
    VexaSim::SimFx2Controller controller{*rig.board, VexaSim::SimFx2Family::Brivo,
                                         [this](const std::string& reason) { problem = reason; }};
    std::unique_ptr<VexaTest::Fx2Devices> devices;
    std::unique_ptr<EEPDevice> eeprom;
    TimedCameraIO io;
    PreviewControl preview;
    BlackLevelControlBrivo blackLevel;
    ExposureSettings settings{nullptr, &preview};
    std::unique_ptr<ADCControlBrivo> adc;
    std::string problem;

    bool Ready(benchmark::State& state)
    {
        if (!rig.Ready()) {
            state.SkipWithError(rig.Problem().c_str());
            return false;
        }
        bus.SetTracing(false);
        rig.bridge->SetRecording(false);
        rig.board->WithI2C([](VexaSim::SimFx2I2C& i2c) {
            for (int i = 0; i < 32; ++i)
                i2c.Eeprom()[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(0x5A ^ i * 7);
        });
        devices = std::make_unique<VexaTest::Fx2Devices>(rig.Device());
        if (!devices->par.Init(1) || !devices->par.InitUsingArray(ParModeInitDataType::InitQSlow) ||
            !devices->spi.Init(false, 1, 0)) {
            state.SkipWithError("the Brivo devices did not start");
            return false;
        }
        eeprom = std::make_unique<EEPDevice>(&devices->i2c);
        adc = std::make_unique<ADCControlBrivo>(&io, eeprom.get(), &devices->par, &devices->kv,
                                                &devices->fx2, &preview, &blackLevel, &settings);
        preview.SetUseUSBFastMode(true);
        return true;
    }

    // Keeps the simulator's records from growing with the iterations.
    void Forget()
    {
        controller.ClearCommands();
        controller.Adc()->ClearWords();
    }

    void Count(benchmark::State& state, int bridgeBefore)
    {
        const auto perOp = [&](double value) {
            return benchmark::Counter(value / static_cast<double>(state.iterations()));
        };
        state.counters["bridge_commands"] =
            perOp(static_cast<double>(rig.bridge->NmrCommands() - bridgeBefore));
        state.counters["io_lock_held_us"] = perOp(io.Total() * 1e6);
        state.counters["io_lock_longest_us"] = benchmark::Counter(io.Longest() * 1e6);
        state.counters["io_lock_holds"] = perOp(io.Holds());
        if (!problem.empty())
            state.SkipWithError(problem.c_str());
    }
};

// One AssertADC: the EEPROM read of the block and the 408 pin commands that load it.
void BM_AssertADC(benchmark::State& state)
{
    AdcBench bench;
    if (!bench.Ready(state))
        return;
    bench.io.Reset();
    const int before = bench.rig.bridge->NmrCommands();
    for (auto _ : state) {
        bench.adc->AssertADC();
        bench.Forget();
    }
    bench.Count(state, before);
}
BENCHMARK(BM_AssertADC)->Unit(benchmark::kMicrosecond);

// One change of the preview flag (into preview and out again on alternate iterations), as the
// facade's SetPreview makes it: the mode blob, the block read and load, register 8 twice.
void BM_PreviewToggle(benchmark::State& state)
{
    AdcBench bench;
    if (!bench.Ready(state))
        return;
    bench.adc->AssertADC();
    bench.io.Reset();
    bool inPreview = false;
    const int before = bench.rig.bridge->NmrCommands();
    for (auto _ : state) {
        inPreview = !inPreview;
        bench.preview.SetIsPreview(inPreview);
        bench.Forget();
    }
    bench.Count(state, before);
}
BENCHMARK(BM_PreviewToggle)->Unit(benchmark::kMicrosecond);

}   // namespace
