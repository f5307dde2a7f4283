#pragma once

#include <cstdint>
#include <vector>

#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimFx2Ports.h"

namespace VexaSim {

class SimFx2Board;

// The serial interface of a Brivo camera's ADC, a model of SimFx2Controller on three lines of
// the bridge's port 0: pin 2 the load line, pin 6 the clock, pin 5 the data. A word starts when
// pin 2 goes low, or, while pin 2 is low and no word has started (after power-up, when the
// latch is all low, and after each latch), when the clock goes low. Within a word each rising
// edge of pin 6 shifts in pin 5 (most significant bit first); pin 2 going high latches the
// word. A latch after any count of bits other than 16, or with no word started, is a violation
// and latches nothing, except the first rise of pin 2 from its power-up level before any word
// ever started: the camera's pin set-up takes the line to its idle level that way. Edges of pin 6 outside a word are not counted: the SPI master drives the
// same pin as a chip-select line. It listens to the port latch through the board's pin
// observer, which it holds while it lives.
//
// Made by the controller for Brivo, which it must not outlive; its state is guarded by the
// board's lock (the accessors take it).
class SimBrivoAdc
{
public:
    static constexpr int LoadPin = 2;
    static constexpr int DataPin = 5;
    static constexpr int ClockPin = 6;
    static constexpr int WordBits = 16;

    SimBrivoAdc(SimFx2Board& board, SimFx2ViolationSink violation);
    ~SimBrivoAdc();
    SimBrivoAdc(const SimBrivoAdc&) = delete;
    SimBrivoAdc& operator=(const SimBrivoAdc&) = delete;

    // The latched words, in order.
    std::vector<uint16_t> Words() const;
    void ClearWords();
    // The bits shifted in since the last latch or start.
    int PendingBits() const;

private:
    void OnPins(const SimFx2Ports::PinChange& change);

    SimFx2Board& board_;
    SimFx2ViolationSink violation_;
    bool started_ = false;
    bool everStarted_ = false;
    uint32_t shift_ = 0;
    int bits_ = 0;
    std::vector<uint16_t> words_;
};

}   // namespace VexaSim
