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
    if (loadBefore && !loadAfter) {
        shift_ = 0;
        bits_ = 0;
        return;
    }
    if (!loadBefore && loadAfter) {
        if (bits_ == WordBits)
            words_.push_back(static_cast<uint16_t>(shift_ & 0xFFFF));
        else
            violation_("Brivo ADC: a word latched after " + std::to_string(bits_) +
                       " bits, not 16");
        shift_ = 0;
        bits_ = 0;
        return;
    }
    const bool rising = !Level(change.before, ClockPin) && Level(change.after, ClockPin);
    if (rising && !loadAfter) {
        shift_ = shift_ << 1 | (Level(change.after, DataPin) ? 1u : 0u);
        ++bits_;
    }
}

}   // namespace VexaSim
