/*
 * Keeps a cooler's readings in a small locked state and ties it to the camera through hooks. The
 * constructor installs them; from then on a value read runs an answer hook that replies from the
 * state, while the command hooks log or count. Tests set readings and planned failures through the
 * setters and look at the log afterwards. The state has its own mutex because the camera runs
 * hooks without holding its lock.
 */
#include "sim/usb/SimFx3CoolerModel.h"

#include <map>
#include <mutex>

#include <libusb.h>

#include "sim/usb/SimFx3Camera.h"

namespace VexaSim {

struct SimFx3CoolerModel::State
{
    mutable std::mutex mutex;
    // 10000 stands for 0 degrees: (0 + 100) x 100.
    std::map<uint16_t, uint16_t> values{
        {TemperatureCode, 10000}, {LevelCode, 0}, {FlagsCode, 0x10}};
    std::map<uint16_t, int> failures;
    std::vector<Command> commands;
    int warmUps = 0;
};

SimFx3CoolerModel::SimFx3CoolerModel(SimFx3Camera& camera) : state_(std::make_shared<State>())
{
    // The hooks capture this pointer, not the model, so they keep the state alive themselves.
    std::shared_ptr<State> s = state_;
    for (uint16_t code : {TemperatureCode, LevelCode, FlagsCode}) {
        camera.OnAnswer(code, [s](uint16_t asked, SimFx3Camera::Bytes& answer) {
            std::lock_guard<std::mutex> hold(s->mutex);
            auto failure = s->failures.find(asked);
            // Planned failures are used up before the reading is answered, one per read of that
            // code.
            if (failure != s->failures.end() && failure->second > 0) {
                --failure->second;
                return static_cast<int>(LIBUSB_ERROR_PIPE);
            }
            const uint16_t value = s->values[asked];
            answer = {static_cast<unsigned char>(value & 0xFF),
                      static_cast<unsigned char>(value >> 8)};
            return 0;
        });
    }
    for (uint16_t code : {TemperatureCode, LevelCode}) {
        camera.OnCommand(code, [s](const SimFx3Camera::Command& command) {
            const auto& a = command.arguments;
            // Low byte first: 10 27 gives 0x2710, which is 10000. Fewer than two bytes are logged
            // as 0.
            const uint16_t value =
                a.size() >= 2 ? static_cast<uint16_t>(a[0] | a[1] << 8) : uint16_t{0};
            std::lock_guard<std::mutex> hold(s->mutex);
            s->commands.push_back({command.code, value});
        });
    }
    camera.OnCommand(WarmUpCode, [s](const SimFx3Camera::Command&) {
        std::lock_guard<std::mutex> hold(s->mutex);
        ++s->warmUps;
    });
}

SimFx3CoolerModel::~SimFx3CoolerModel() = default;

void SimFx3CoolerModel::SetTemperatureCode(uint16_t code)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->values[TemperatureCode] = code;
}

void SimFx3CoolerModel::SetLevel(uint16_t level)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->values[LevelCode] = level;
}

void SimFx3CoolerModel::SetFlags(uint16_t flags)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->values[FlagsCode] = flags;
}

// Sets the count instead of adding to it, so 0 cancels failures still due. Only the codes with an
// answer hook look at it.
void SimFx3CoolerModel::FailReads(uint16_t code, int times)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->failures[code] = times;
}

std::vector<SimFx3CoolerModel::Command> SimFx3CoolerModel::Commands() const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->commands;
}

int SimFx3CoolerModel::WarmUps() const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->warmUps;
}

}   // namespace VexaSim
