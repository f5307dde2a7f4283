// A 4,000-byte write to an FX2 camera's I2C EEPROM on the simulated bridge: one bridge command
// (with its reply) per 16-byte page.
#include <vector>

#include <benchmark/benchmark.h>

#include "device/eeprom/EEPDevice.h"
#include "device/fx2/I2CDevice.h"
#include "sim/usb/SimUsbBus.h"
#include "support/usb/SimFx2Rig.h"

namespace {

// Times a whole EEPROM write over the simulated bridge and reports bridge commands per write
// beside the byte rate. The rig and both devices live in an inner scope, so the bus's teardown
// check runs after they are gone.
void BM_Fx2EepromWrite4000(benchmark::State& state)
{
    VexaSim::SimUsbBus bus;
    bus.SetTracing(false);
    {
        VexaTest::SimFx2Rig rig(bus);
        if (!rig.Ready()) {
            state.SkipWithError(rig.Problem().c_str());
            return;
        }
        rig.bridge->SetRecording(false);
        VexaCore::I2CDevice i2c(rig.Device());
        VexaCore::EEPDevice eeprom(&i2c);
        std::vector<unsigned char> data(4000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 31);
        // Read after the set-up, so only commands sent from here on are counted: 4,000 bytes in
        // 16-byte pages come to 4000 / 16 = 250 per iteration.
        const int before = rig.bridge->NmrCommands();
        for (auto _ : state) {
            if (!eeprom.WriteBytes(0, static_cast<int>(data.size()), data.data(), true)) {
                state.SkipWithError("the write failed");
                break;
            }
        }
        // Keeps the divisor at least 1, so the counter stays finite even with no iteration to its
        // name.
        const double iterations = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
        state.counters["bridge commands"] =
            static_cast<double>(rig.bridge->NmrCommands() - before) / iterations;
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    }
    bus.CheckTeardown();
}

} // namespace

BENCHMARK(BM_Fx2EepromWrite4000)->Unit(benchmark::kMicrosecond);
