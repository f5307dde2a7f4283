#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VexaSim {

class SimSpiCmdSlave;

// Teaches the "CMD" SPI slave of a simulated SonySci camera its firmware-programming opcodes:
// - 0xFC erase: a big-endian u32 address, no answer; the slave records it with its payload;
// - 0xFF program: a 262-byte payload (131 big-endian words), answered with '-' (0x2D) in the
//   byte after it; a fault answers another byte.
// The ping (0xFD) is the slave's own handshake, whose faults it already offers. Shared by the
// slave's scripts, so it lives as long as the slave; thread-safe.
class SimSpiFirmwareTarget
{
public:
    static constexpr uint8_t EraseOpcode = 0xFC;
    static constexpr uint8_t ProgramOpcode = 0xFF;
    static constexpr int ProgramPayload = 262;
    static constexpr uint8_t ProgramAnswer = 0x2D;

    // Scripts the slave; call under the board's lock (SimFx2Board::WithCmdSlave).
    static std::shared_ptr<SimSpiFirmwareTarget> Install(SimSpiCmdSlave& slave);

    // The addresses of the erase commands the slave has recorded; call under the board's lock.
    static std::vector<uint32_t> Erased(const SimSpiCmdSlave& slave);
    // The 131 words of every program frame, in order.
    std::vector<std::vector<uint16_t>> Programs() const;
    // The n-th program frame from now (1 = the next) is answered with another byte.
    void FailProgram(int n);
    // From the n-th program frame on (1 = the next), the slave answers every handshake wrong.
    void FailHandshakesAfterProgram(int n);

private:
    std::vector<uint8_t> Program(SimSpiCmdSlave& slave, const std::vector<uint8_t>& payload);

    mutable std::mutex mutex_;
    std::vector<std::vector<uint16_t>> programs_;
    int failProgramIn_ = 0;
    int failHandshakesIn_ = 0;
};

} // namespace VexaSim
