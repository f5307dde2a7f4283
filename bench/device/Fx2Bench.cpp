// FX2 bridge traffic over the simulated bus: the system's own libusb layer and device, the
// simulated bridge answering, nothing spent waiting. What remains is the host-side cost of
// framing, chunking and copying, and the number of bridge commands each operation needs.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "device/fx2/CommandDevice.h"
#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/DeviceReaderStandard.h"
#include "device/fx2/FX2Device.h"
#include "device/fx2/I2CDevice.h"
#include "device/fx2/ParDevice.h"
#include "device/fx2/SPIDevice.h"
#include "sim/usb/SimUsbBus.h"
#include "support/usb/SimFx2Rig.h"

namespace {

using namespace VexaCore;

void QuietBus(VexaSim::SimUsbBus& bus, VexaTest::SimFx2Rig& rig)
{
    bus.SetTracing(false);
    rig.bridge->SetRecording(false);
}

// One 64 KiB SPI transfer; the argument is the device's USB release number.
void BM_SpiTransfer64K(benchmark::State& state)
{
    VexaSim::SimUsbBus bus;
    VexaTest::SimFx2Rig rig(bus, static_cast<uint16_t>(state.range(0)));
    if (!rig.Ready()) {
        state.SkipWithError(rig.Problem().c_str());
        return;
    }
    QuietBus(bus, rig);
    SPIDevice spi(rig.Device());
    spi.Init(false, 1, 0);
    std::vector<unsigned char> out(65536, 0x5A);
    std::vector<unsigned char> in(65536);

    const int before = rig.bridge->NmrCommands();
    for (auto _ : state) {
        if (!spi.Transfer(out.data(), in.data(), 65536))
            state.SkipWithError("transfer failed");
        benchmark::DoNotOptimize(in.data());
    }
    state.counters["commands_per_transfer"] = benchmark::Counter(
        static_cast<double>(rig.bridge->NmrCommands() - before) /
        static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_SpiTransfer64K)->ArgName("bcdUSB")->Arg(0x0200)->Arg(0x0110);

// One Vym command with a 2-byte answer: the I2C write with its reply, the parallel-bus read
// request and the read of the answer words.
void BM_VymSendCommandRead(benchmark::State& state)
{
    VexaSim::SimUsbBus bus;
    VexaTest::SimFx2Rig rig(bus);
    if (!rig.Ready()) {
        state.SkipWithError(rig.Problem().c_str());
        return;
    }
    QuietBus(bus, rig);
    VexaSim::SimFx2Board* board = rig.board.get();
    board->WithI2C([board](VexaSim::SimFx2I2C& i2c) {
        // The camera answers every command with two words.
        i2c.SetPortWriteObserver([board](const VexaSim::SimFx2I2C::PortWrite&) {
            board->WithGpif([](VexaSim::SimFx2Gpif& g) { g.QueueWords({0x34, 0x12}); });
        });
    });

    I2CDevice i2c(rig.Device());
    ParDevice par(rig.Device());
    FX2Device fx2(rig.Device(), &i2c, &par);
    par.Init(4);
    const unsigned char vym[] = {'V', 'y', 'm'};
    CommandSetterStandard setter(vym, 3);
    CommandSenderStandard sender(&setter, nullptr, &i2c, &fx2);
    DeviceReaderStandard reader(&sender, nullptr, &par);
    CommandDevice unit(&sender, &reader);

    unsigned char answer[2];
    const int before = rig.bridge->NmrCommands();
    for (auto _ : state) {
        if (!unit.SendCommandRead(0x21, answer, 2, -1))
            state.SkipWithError("command failed");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["commands_per_round_trip"] = benchmark::Counter(
        static_cast<double>(rig.bridge->NmrCommands() - before) /
        static_cast<double>(state.iterations()));
}
BENCHMARK(BM_VymSendCommandRead);

} // namespace
