#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace VexaSim {

class SimFx3Camera;

// The cooler of a simulated FX3 camera, on the camera's value hooks: reads of 0x601 answer the
// temperature code ((degrees + 100) x 100), 0x602 the power level and 0x603 the cooler flags;
// commands 0x601 (set point code) and 0x602 (level) are recorded without changing what those
// reads answer (the camera reports its measured temperature, not the target); command 0x604
// (warm up) is counted. Any read can be made to fail (FailReads).
//
// Installs its hooks on the camera (replacing earlier hooks of those codes). The state is
// locked and shared with the hooks, so the model may go before the camera.
class SimFx3CoolerModel
{
public:
    static constexpr uint16_t TemperatureCode = 0x601;
    static constexpr uint16_t LevelCode = 0x602;
    static constexpr uint16_t FlagsCode = 0x603;
    static constexpr uint16_t WarmUpCode = 0x604;

    struct Command
    {
        uint16_t code = 0;
        uint16_t value = 0;
    };

    explicit SimFx3CoolerModel(SimFx3Camera& camera);
    ~SimFx3CoolerModel();
    SimFx3CoolerModel(const SimFx3CoolerModel&) = delete;
    SimFx3CoolerModel& operator=(const SimFx3CoolerModel&) = delete;

    void SetTemperatureCode(uint16_t code);
    void SetLevel(uint16_t level);
    void SetFlags(uint16_t flags);
    // The next `times` reads of code fail (the request stalls).
    void FailReads(uint16_t code, int times = 1);

    // The 0x601 and 0x602 commands received, in order.
    std::vector<Command> Commands() const;
    int WarmUps() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}   // namespace VexaSim
