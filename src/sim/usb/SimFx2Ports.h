#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

// The bridge's five 8-bit ports: a latch (command 1) and output enables (command 2), each
// changed as (current AND keep) OR set per port, and input levels that the test sets. Reading
// (command 3) answers the latch on output pins and the input level on input pins.
// Not thread-safe on its own: the board serialises it.
class SimFx2Ports
{
public:
    static constexpr int Count = 5;

    struct PinChange
    {
        int port;
        uint8_t before;
        uint8_t after;
    };

    explicit SimFx2Ports(SimFx2ViolationSink violation);

    SimFx2Answer SetLevels(const SimBridgeCommand& command);
    SimFx2Answer SetOutputEnables(const SimBridgeCommand& command);
    SimFx2Answer Read(const SimBridgeCommand& command);

    void SetInputs(int port, uint8_t levels) { inputs_.at(static_cast<size_t>(port)) = levels; }
    // Levels an input pin (port x 8 + pin) reads at the next reads, one per read, before it
    // reads its set level again.
    void ScriptInput(int bit, std::vector<bool> levels);
    uint8_t Latch(int port) const { return latch_.at(static_cast<size_t>(port)); }
    uint8_t OutputEnables(int port) const { return enables_.at(static_cast<size_t>(port)); }
    const std::vector<PinChange>& Changes() const { return changes_; }
    // Called after each latch change of a port (with the board's lock held).
    void SetLatchObserver(std::function<void(const PinChange&)> observer)
    {
        observer_ = std::move(observer);
    }

private:
    // Applies five (keep, set) pairs to registers; false (and a violation) when the payload
    // is not as long as expected.
    bool Apply(const SimBridgeCommand& command, size_t expected, std::array<uint8_t, Count>& reg,
               const char* name, bool record);

    SimFx2ViolationSink violation_;
    std::array<uint8_t, Count> latch_{};
    std::array<uint8_t, Count> enables_{};
    std::array<uint8_t, Count> inputs_{};
    std::map<int, std::deque<bool>> scripts_;
    std::vector<PinChange> changes_;
    std::function<void(const PinChange&)> observer_;
};

} // namespace VexaSim
