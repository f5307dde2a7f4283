#pragma once

#include <cstdint>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// The general-purpose I/O lines of an FX2 camera, a command model of SimFx2Controller: camera
// command 0x82 answers four bytes (those the test set, zeros at first); 0x83 sets the direction
// mask and 0x84 the line values, each one 16-bit word, not answered. It listens on the I2C
// command port and the Zelk parallel bus, where the word is the command's little-endian
// argument, and, for SonySci, on the "CMD" channel, where it is big-endian and the slave learns
// the opcodes (0x82 without payload, 0x83 and 0x84 with two bytes). 0x82 with arguments, or
// 0x83 and 0x84 without exactly one word, is a violation.
//
// Made by the controller, which it must not outlive; its state is guarded by the board's lock
// (the accessors take it).
class SimFx2GpioModel
{
public:
    static constexpr int InformationCommand = 0x82;
    static constexpr int DirectionCommand = 0x83;
    static constexpr int ValuesCommand = 0x84;

    SimFx2GpioModel(SimFx2Board& board, SimFx2Controller& controller,
                    SimFx2ViolationSink violation);
    SimFx2GpioModel(const SimFx2GpioModel&) = delete;
    SimFx2GpioModel& operator=(const SimFx2GpioModel&) = delete;

    // The four bytes 0x82 answers from now on.
    void SetInformation(const std::vector<uint8_t>& bytes);
    // The last word of 0x83 and of 0x84, -1 before any.
    int Direction() const;
    int Values() const;

private:
    std::vector<uint8_t> Take(const SimFx2CameraCommand& command);

    SimFx2Board& board_;
    SimFx2ViolationSink violation_;
    std::vector<uint8_t> information_ = std::vector<uint8_t>(4, 0);
    int direction_ = -1;
    int values_ = -1;
};

}   // namespace VexaSim
