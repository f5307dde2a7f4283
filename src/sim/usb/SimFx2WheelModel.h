#pragma once

#include <memory>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;

// The filter wheel built into a simulated FX2 camera (Zelk on the parallel bus, SciCam and
// SonySci on the "CMD" channel; nothing for the other families):
//
//   0x87        four words: positions, moving, current, target (1-based), little-endian for
//               Zelk, big-endian on the "CMD" channel
//   0x88 p      a move to position p (Zelk a little-endian word, "CMD" the bytes 00 p): a
//               position in 1..positions is taken (Zelk answers 01 00, "CMD" 00 01), any other
//               gets a zero reply and changes nothing
//
// A move that was taken shows as moving for the next k status reads (default 3), still at the
// old position; the read after them finds the wheel at its target. Faults per command
// (Silence, Shorten) act on the next replies. State guarded by the board's lock and shared with
// the responders, so the model may go before the controller.
class SimFx2WheelModel
{
public:
    static constexpr int StatusCommand = 0x87;
    static constexpr int MoveCommand = 0x88;

    struct Status
    {
        int positions = 5;
        bool moving = false;
        int current = 1;
        int target = 1;
    };

    SimFx2WheelModel(SimFx2Controller& controller, SimFx2Board& board,
                     SimFx2ViolationSink violation);
    ~SimFx2WheelModel();
    SimFx2WheelModel(const SimFx2WheelModel&) = delete;
    SimFx2WheelModel& operator=(const SimFx2WheelModel&) = delete;

    void SetStatus(const Status& status);
    Status Current() const;
    // How many status reads a taken move stays moving.
    void SetMovingReads(int reads);
    // The positions of every move received, taken or not, as they travelled.
    std::vector<int> Moves() const;
    int StatusReads() const;

    void Silence(int command, int times = 1);
    void Shorten(int command, int times = 1);
    void FailNextExchange();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}   // namespace VexaSim
