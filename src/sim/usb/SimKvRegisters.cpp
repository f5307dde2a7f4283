/*
 * Gathers the bytes clocked in between Begin and End and turns each two-byte transaction into a
 * recorded register write.
 */
#include "sim/usb/SimKvRegisters.h"

#include <string>

namespace VexaSim {

SimKvRegisters::SimKvRegisters(SimFx2ViolationSink violation) : violation_(std::move(violation))
{}

void SimKvRegisters::Begin()
{
    current_.clear();
}

uint8_t SimKvRegisters::Exchange(uint8_t mosi)
{
    current_.push_back(mosi);
    return 0;
}

void SimKvRegisters::End()
{
    // A transaction whose first chunk failed never reached the slave.
    if (current_.empty())
        return;
    if (current_.size() != 2) {
        violation_("Brivo register transaction of " + std::to_string(current_.size()) +
                   " bytes, not 2");
        current_.clear();
        return;
    }
    Write write;
    write.reg = current_[0] >> 4;
    // Bytes 0x3A 0xBC give register 3 and value 0xABC (2748).
    write.value = (current_[0] & 0x0F) << 8 | current_[1];
    write.bytes = current_;
    current_.clear();
    // Recorded before the observer runs, so an observer that calls Value already sees this write.
    writes_.push_back(write);
    if (observer_)
        observer_(writes_.back());
}

int SimKvRegisters::Value(int reg) const
{
    // Searches from the newest write back, so the first match is the latest.
    for (auto write = writes_.rbegin(); write != writes_.rend(); ++write)
        if (write->reg == reg)
            return write->value;
    return -1;
}

}   // namespace VexaSim
