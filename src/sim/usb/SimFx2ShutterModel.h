#pragma once

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// The mechanical shutter of an FX2 camera, a command model of SimFx2Controller: camera command
// 9 with the word 1 opens it and with 0 closes it; command 108 sets its speed, a word from 1 to
// 200. Neither is answered. It listens on the I2C command port and the Zelk parallel bus. A
// word outside its range, or a command without exactly one word, is a violation. The
// controller records each command; the model keeps the shutter's state.
//
// Made by the controller, which it must not outlive; its state is guarded by the board's lock
// (the accessors take it).
class SimFx2ShutterModel
{
public:
    static constexpr int ShutterCommand = 9;
    static constexpr int SpeedCommand = 108;
    static constexpr int MinSpeed = 1;
    static constexpr int MaxSpeed = 200;

    SimFx2ShutterModel(SimFx2Board& board, SimFx2Controller& controller,
                       SimFx2ViolationSink violation);
    SimFx2ShutterModel(const SimFx2ShutterModel&) = delete;
    SimFx2ShutterModel& operator=(const SimFx2ShutterModel&) = delete;

    bool IsOpen() const;
    // The last speed set, -1 before any.
    int Speed() const;

private:
    void Take(const SimFx2CameraCommand& command);

    SimFx2Board& board_;
    SimFx2ViolationSink violation_;
    bool open_ = false;
    int speed_ = -1;
};

}   // namespace VexaSim
