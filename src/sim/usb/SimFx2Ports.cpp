/*
 * Keeps the latch, output-enable and input bytes of the ports and answers bridge commands from
 * them. SetLevels and SetOutputEnables share Apply, which checks the payload length before
 * touching a register, so a command of the wrong length stalls and changes nothing. Read combines
 * the three register sets and takes one level from each pending input script.
 */
#include "sim/usb/SimFx2Ports.h"

#include "sim/usb/SimFx2Bridge.h"

#include <string>

namespace VexaSim {

SimFx2Ports::SimFx2Ports(SimFx2ViolationSink violation) : violation_(std::move(violation))
{
}

bool SimFx2Ports::Apply(const SimBridgeCommand& command, size_t expected,
                        std::array<uint8_t, Count>& reg, const char* name, bool record)
{
    if (command.payload.size() != expected) {
        violation_(std::string(name) + ": payload of " + std::to_string(command.payload.size()) +
                   " bytes, not " + std::to_string(expected));
        return false;
    }
    for (int port = 0; port < Count; ++port) {
        const uint8_t keep = command.payload[2 * static_cast<size_t>(port)];
        const uint8_t set = command.payload[2 * static_cast<size_t>(port) + 1];
        const uint8_t before = reg[static_cast<size_t>(port)];
        // With keep 0xF0 and set 0x05, 0xAB becomes 0xA5. A bit in set ends up 1 whatever keep
        // says.
        const auto after = static_cast<uint8_t>((before & keep) | set);
        reg[static_cast<size_t>(port)] = after;
        if (record && after != before) {
            changes_.push_back({port, before, after});
            // The observer runs inside the loop, so higher-numbered ports still hold their old
            // levels. Its argument refers into changes_ and may dangle after a later change is
            // added, so an observer must copy what it keeps.
            if (observer_)
                observer_(changes_.back());
        }
    }
    return true;
}

SimFx2Answer SimFx2Ports::SetLevels(const SimBridgeCommand& command)
{
    if (!Apply(command, 2 * Count + 6, latch_, "pin levels", true))
        return SimFx2Answer::Stall();
    // The latches have already changed by now; a non-zero trailing byte is reported once, and the
    // command still succeeds.
    for (size_t i = 2 * Count; i < command.payload.size(); ++i) {
        if (command.payload[i] != 0) {
            violation_("pin levels: trailing byte " + std::to_string(i) + " is not 0");
            break;
        }
    }
    return {};
}

// New levels queue behind those not yet read. Bit 19 is pin 3 of port 2.
void SimFx2Ports::ScriptInput(int bit, std::vector<bool> levels)
{
    std::deque<bool>& script = scripts_[bit];
    script.insert(script.end(), levels.begin(), levels.end());
}

SimFx2Answer SimFx2Ports::SetOutputEnables(const SimBridgeCommand& command)
{
    if (!Apply(command, 2 * Count, enables_, "output enables", false))
        return SimFx2Answer::Stall();
    return {};
}

SimFx2Answer SimFx2Ports::Read(const SimBridgeCommand& command)
{
    if (!command.payload.empty())
        violation_("read ports: unexpected payload");
    // Works on a copy, so scripted levels never overwrite the set ones.
    std::array<uint8_t, Count> inputs = inputs_;
    // Each script moves on by one level per read, even while its pin is an output.
    for (auto& [bit, script] : scripts_) {
        if (script.empty())
            continue;
        const auto mask = static_cast<uint8_t>(1 << bit % 8);
        uint8_t& port = inputs.at(static_cast<size_t>(bit / 8));
        port = static_cast<uint8_t>(script.front() ? port | mask : port & ~mask);
        script.pop_front();
    }
    std::vector<uint8_t> levels(Count);
    // With latch 0xF0, enables 0xCC and inputs 0x0F, the outputs give 0xC0 and the inputs 0x03, so
    // the port reads 0xC3.
    for (size_t port = 0; port < Count; ++port)
        levels[port] = static_cast<uint8_t>((latch_[port] & enables_[port]) |
                                            (inputs[port] & ~enables_[port]));
    return SimFx2Answer::Bytes(std::move(levels));
}

} // namespace VexaSim
