/*
 * Tracks whether the shutter is open and its speed from two camera commands. The constructor
 * registers one responder for both commands on both transports; it hands each command to Take,
 * which checks the word and then updates the matching field. Take does no locking of its own and
 * relies on its caller holding the board's lock, which IsOpen and Speed take themselves.
 */
#include "sim/usb/SimFx2ShutterModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2CommandWords.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

SimFx2ShutterModel::SimFx2ShutterModel(SimFx2Board& board, SimFx2Controller& controller,
                                       SimFx2ViolationSink violation)
    : board_(board), violation_(std::move(violation))
{
    for (int command : {ShutterCommand, SpeedCommand}) {
        const auto responder = [this](const SimFx2CameraCommand& c) {
            Take(c);
            return std::vector<uint8_t>{};
        };
        controller.Serve(SimFx2Transport::I2C, command, responder);
        controller.Serve(SimFx2Transport::Parallel, command, responder);
    }
}

bool SimFx2ShutterModel::IsOpen() const
{
    return board_.Locked([this] { return open_; });
}

int SimFx2ShutterModel::Speed() const
{
    return board_.Locked([this] { return speed_; });
}

void SimFx2ShutterModel::Take(const SimFx2CameraCommand& command)
{
    const int word = SimFx2CommandWords::Word(command);
    const bool shutter = command.command == ShutterCommand;
    // The ranges differ at 0, which closes the shutter but is no valid speed.
    const bool valid = shutter ? word == 0 || word == 1 : word >= MinSpeed && word <= MaxSpeed;
    if (!valid) {
        violation_(
            std::string("shutter: ") + SimFx2CommandWords::Name(command) +
            (shutter ? " wants the word 0 or 1, not: " : " wants a word from 1 to 200, not: ") +
            SimFx2CommandWords::Hex(command.arguments));
        // A refused word leaves the previous state and speed in place.
        return;
    }
    if (shutter)
        open_ = word == 1;
    else
        speed_ = word;
}

}   // namespace VexaSim
