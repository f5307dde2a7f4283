#pragma once

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// The guide relays of an FX2 camera, a command model of SimFx2Controller: camera command
// 0x14 + d (d from 0 to 3) closes relay d, 0x18 opens all four; neither carries arguments, and
// neither is answered. It listens on the I2C command port and the Zelk parallel bus (the
// controller passes each family only its own transport) and, for SonySci, on the "CMD"
// channel, where it teaches the slave the five opcodes (no payload). A relay command with
// arguments is a violation. The controller records each command; the model keeps the relays.
//
// Made by the controller, which it must not outlive; its state is guarded by the board's lock
// (the accessors take it).
class SimFx2GuideModel
{
public:
    static constexpr int CloseRelay = 0x14;
    static constexpr int OpenAll = 0x18;

    SimFx2GuideModel(SimFx2Board& board, SimFx2Controller& controller,
                     SimFx2ViolationSink violation);
    SimFx2GuideModel(const SimFx2GuideModel&) = delete;
    SimFx2GuideModel& operator=(const SimFx2GuideModel&) = delete;

    // The closed relays as bits 0 to 3.
    int ClosedRelays() const;

private:
    void Take(const SimFx2CameraCommand& command);

    SimFx2Board& board_;
    SimFx2ViolationSink violation_;
    int closed_ = 0;
};

}   // namespace VexaSim
