#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// The gain block of a SonySci camera on its "CMD" channel, a command model of
// SimFx2Controller: opcode 0x8D (no payload) answers sixteen bytes, opcode 0x8C (an 18-byte
// payload: two zero bytes, then sixteen) stores its last sixteen bytes as the block and is not
// answered. The slave learns both opcodes.
//
// The answers to 0x8D come from a script of blocks, one per request, and once it is used up
// from the held block (what 0x8C stored last, or what the test set). A camera that has not
// answered yet starts its block with 1: a test scripts that as a block of its own. A 0x8C
// payload of another length, or with other leading bytes, is a violation and stores nothing.
//
// Made by the controller for SonySci, which it must not outlive; its state is guarded by the
// board's lock (the accessors take it).
class SimFx2GainModel
{
public:
    static constexpr int ReadOpcode = 0x8D;
    static constexpr int WriteOpcode = 0x8C;
    static constexpr int BlockBytes = 16;

    using Block = std::array<uint8_t, BlockBytes>;

    SimFx2GainModel(SimFx2Board& board, SimFx2Controller& controller,
                    SimFx2ViolationSink violation);
    SimFx2GainModel(const SimFx2GainModel&) = delete;
    SimFx2GainModel& operator=(const SimFx2GainModel&) = delete;

    // The answers of the next requests, in order (replaces what is left of the script).
    void Script(const std::vector<Block>& blocks);
    void Hold(const Block& block);
    Block Held() const;
    // The 0x8D requests answered, and the blocks 0x8C stored, since the model was made.
    int Requests() const;
    std::vector<Block> Writes() const;

private:
    std::vector<uint8_t> Take(const SimFx2CameraCommand& command);

    SimFx2Board& board_;
    SimFx2ViolationSink violation_;
    std::deque<Block> script_;
    Block held_{};
    int requests_ = 0;
    std::vector<Block> writes_;
};

}   // namespace VexaSim
