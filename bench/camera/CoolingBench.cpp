// The cooling and internal filter-wheel controls: what a host's getter costs while the camera is
// busy (it must not wait for the I/O lock), and what one refresh of each family costs on its
// simulated camera: the bridge commands it makes and how long it holds the camera I/O lock,
// which is how long a download may have to wait for it. The pauses are recorded, not spent;
// those made while the lock is held are reported as locked_sleep_ms_per_refresh, which a real
// camera adds to the time it holds the lock (the wheel's pause after its refresh is outside).

#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include "camera/controls/cooling/TemperatureControlSci.h"
#include "camera/controls/cooling/TemperatureControlVym.h"
#include "camera/controls/cooling/TemperatureControlZelk.h"
#include "camera/controls/filterwheel/FilterWheelSonySci.h"
#include "camera/controls/filterwheel/FilterWheelZelk.h"
#include "device/eeprom/EEPDevice.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2WheelModel.h"
#include "sim/usb/SimUsbBus.h"
#include "support/camera/Fx2CameraRig.h"
#include "support/camera/RecordingControls.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/LockHolder.h"

namespace {

using namespace VexaCore;
using VexaTest::Fx2CameraRig;

// --- Getters while the I/O lock is held elsewhere ---

// The argument: 1 when another thread holds the camera I/O lock for the whole run.
void BM_CoolingInfo(benchmark::State& state)
{
    VexaTest::FakeCameraIO io;
    VexaTest::CallJournal journal{&io};
    VexaTest::RecordingCooler cooler(&io, &journal, VexaTest::RecordingCooler::Probe{});
    cooler.StopAndJoin();
    std::unique_ptr<VexaTest::LockHolder> holder;
    if (state.range(0) != 0) {
        holder = std::make_unique<VexaTest::LockHolder>(io);
        holder->WaitUntilHeld();
    }
    int flags = 0, level = 0, minLevel = 0, maxLevel = 0, setPoint = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cooler.CoolingInfo(&flags, &level, &minLevel, &maxLevel, &setPoint));
        benchmark::DoNotOptimize(cooler.SensorInfo(1, &level));
    }
}
BENCHMARK(BM_CoolingInfo)->ArgName("io_held")->Arg(0)->Arg(1);

void BM_FilterWheelInfo(benchmark::State& state)
{
    VexaTest::FakeCameraIO io;
    VexaTest::CallJournal journal{&io};
    VexaTest::RecordingWheel wheel(&io, &journal, VexaTest::RecordingWheel::Status{});
    wheel.StopAndJoin();
    std::unique_ptr<VexaTest::LockHolder> holder;
    if (state.range(0) != 0) {
        holder = std::make_unique<VexaTest::LockHolder>(io);
        holder->WaitUntilHeld();
    }
    int positions = 0, moving = 0, current = 0, target = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(wheel.FilterWheelInfo(&positions, &moving, &current, &target));
}
BENCHMARK(BM_FilterWheelInfo)->ArgName("io_held")->Arg(0)->Arg(1);

// --- One refresh per family on its simulated camera ---

template <class Part>
class Opened : public Part
{
public:
    using Part::Part;
    using Part::ThreadPass;
};

// The family's part on the rig, its worker stopped; the pass to time.
struct RefreshCase
{
    std::shared_ptr<void> part;
    std::function<void()> pass;
};

template <class Part, class... Args>
RefreshCase Build(Args... args)
{
    auto part = std::make_shared<Opened<Part>>(args...);
    part->StopAndJoin();
    Opened<Part>* raw = part.get();
    return {part, [raw] { raw->ThreadPass(); }};
}

enum class Family
{
    VymCooler,
    ZelkCooler,
    SciCamCooler,
    ZelkWheel,
    SonySciWheel,
};

VexaCameraType TypeOf(Family family)
{
    switch (family) {
        case Family::VymCooler:
            return VexaCameraType::CameraTypeVym;
        case Family::ZelkCooler:
        case Family::ZelkWheel:
            return VexaCameraType::CameraTypeZelk;
        case Family::SciCamCooler:
            return VexaCameraType::CameraTypeSciCam;
        case Family::SonySciWheel:
            return VexaCameraType::CameraTypeSonySci;
    }
    return VexaCameraType::CameraTypeVym;
}

void BM_Refresh(benchmark::State& state, Family family)
{
    VexaSim::SimUsbBus bus;
    Fx2CameraRig rig(bus, TypeOf(family));
    if (!rig.Ready()) {
        state.SkipWithError(rig.Problem().c_str());
        return;
    }
    bus.SetTracing(false);
    rig.Bridge().SetRecording(false);
    auto sink = [](const std::string&) {};
    VexaSim::SimFx2CoolerModel cooler(rig.Controller(), rig.Board(), sink);
    VexaSim::SimFx2WheelModel wheel(rig.Controller(), rig.Board(), sink);
    cooler.SetSensors({{1, 500}, {1, 600}});   // two sensors, as the larger cameras have
    wheel.SetMovingReads(0);
    EEPDevice eeprom(&rig.devices->i2c);

    int64_t lockedMs = 0;
    Platform::ScopedSleepRecorder sleeps([&](int ms) {
        if (rig.io.HeldByCurrentThread())
            lockedMs += ms;
    });
    RefreshCase refresh;
    switch (family) {
        case Family::VymCooler:
            refresh = Build<TemperatureControlVym>(&rig.io, rig.sender.get(), rig.reader.get(),
                                                   &rig.devices->i2c, &rig.devices->par, false);
            break;
        case Family::ZelkCooler:
            refresh = Build<TemperatureControlZelk>(&rig.io, rig.commands.get(),
                                                    static_cast<IFilterWheel*>(nullptr));
            break;
        case Family::SciCamCooler:
            refresh = Build<TemperatureControlSci>(&rig.io, &rig.devices->sci, &eeprom, false);
            break;
        case Family::ZelkWheel:
            refresh = Build<FilterWheelZelk>(&rig.io, rig.commands.get());
            break;
        case Family::SonySciWheel:
            refresh = Build<FilterWheelSonySci>(&rig.io, &rig.devices->sci);
            break;
    }
    rig.ClearTraffic();
    lockedMs = 0;

    const int before = rig.Bridge().NmrCommands();
    int64_t passes = 0;
    for (auto _ : state) {
        refresh.pass();
        if (++passes % 256 == 0) {
            state.PauseTiming();
            sleeps.Clear();
            rig.ClearTraffic();   // the records of the controller and the journal
            state.ResumeTiming();
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["bridge_commands_per_refresh"] =
        benchmark::Counter(static_cast<double>(rig.Bridge().NmrCommands() - before) / iterations);
    state.counters["locked_sleep_ms_per_refresh"] =
        benchmark::Counter(static_cast<double>(lockedMs) / iterations);
    refresh = RefreshCase{};   // the part goes before the rig
}
BENCHMARK_CAPTURE(BM_Refresh, VymCooler, Family::VymCooler);
BENCHMARK_CAPTURE(BM_Refresh, ZelkCooler, Family::ZelkCooler);
BENCHMARK_CAPTURE(BM_Refresh, SciCamCooler, Family::SciCamCooler);
BENCHMARK_CAPTURE(BM_Refresh, ZelkWheel, Family::ZelkWheel);
BENCHMARK_CAPTURE(BM_Refresh, SonySciWheel, Family::SonySciWheel);

}   // namespace
