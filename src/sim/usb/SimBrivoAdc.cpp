/*
 * Rebuilds the 16-bit words clocked into an ADC from pin changes on port 0 of the board. The
 * constructor registers OnPins as the board's pin observer, and the destructor removes it because
 * the callback holds this. A falling load line starts a word, rising clock edges shift data bits
 * in, and a rising load line latches the word or reports a violation.
 */
#include "sim/usb/SimBrivoAdc.h"

#include <string>

#include "sim/usb/SimFx2Board.h"

namespace VexaSim {

namespace {

bool Level(uint8_t levels, int pin)
{
    return (levels >> pin & 1) != 0;
}

}   // namespace

SimBrivoAdc::SimBrivoAdc(SimFx2Board& board, SimFx2ViolationSink violation)
    : board_(board), violation_(std::move(violation))
{
    board_.SetPinObserver([this](const SimFx2Ports::PinChange& change) { OnPins(change); });
}

SimBrivoAdc::~SimBrivoAdc()
{
    board_.SetPinObserver(nullptr);
}

std::vector<uint16_t> SimBrivoAdc::Words() const
{
    return board_.Locked([this] { return words_; });
}

void SimBrivoAdc::ClearWords()
{
    board_.Locked([this] { words_.clear(); });
}

int SimBrivoAdc::PendingBits() const
{
    return board_.Locked([this] { return bits_; });
}

void SimBrivoAdc::OnPins(const SimFx2Ports::PinChange& change)
{
    if (change.port != 0)
        return;
    const bool loadBefore = Level(change.before, LoadPin);
    const bool loadAfter = Level(change.after, LoadPin);
    const bool clockBefore = Level(change.before, ClockPin);
    const bool clockAfter = Level(change.after, ClockPin);
    if (!loadBefore && loadAfter) {
        if (!started_) {
            // The first rise before any word only takes the line from its power-up level.
            if (everStarted_)
                violation_("Brivo ADC: a word latched that never started");
        } else if (bits_ != WordBits) {
            violation_("Brivo ADC: a word latched after " + std::to_string(bits_) +
                       " bits, not 16");
        } else {
            words_.push_back(static_cast<uint16_t>(shift_ & 0xFFFF));
        }
        started_ = false;
        return;
    }
    // The second case covers a load line that was already low at the first change seen: its fall
    // was missed, so the first falling clock edge starts the word.
    const bool starts =
        (loadBefore && !loadAfter) || (!loadAfter && !started_ && clockBefore && !clockAfter);
    if (starts) {
        started_ = true;
        everStarted_ = true;
        shift_ = 0;
        bits_ = 0;
        return;
    }
    if (started_ && !loadAfter && !clockBefore && clockAfter) {
        // The first bit ends up highest: 1, 0, 1 gives 5.
        shift_ = shift_ << 1 | (Level(change.after, DataPin) ? 1u : 0u);
        ++bits_;
    }
}

}   // namespace VexaSim
