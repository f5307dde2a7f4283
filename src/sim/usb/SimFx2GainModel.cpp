/*
 * Serves the gain block by registering one handler, Take, for the read and write opcodes. Reads
 * draw on the script first and then on the held block; writes replace the held block and are
 * logged. Test-side accessors reach this state through the board's lock, while Take does not lock,
 * so its caller must already hold it.
 */
#include "sim/usb/SimFx2GainModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2CommandWords.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

namespace {
constexpr int WritePayload = 2 + SimFx2GainModel::BlockBytes;
}   // namespace

SimFx2GainModel::SimFx2GainModel(SimFx2Board& board, SimFx2Controller& controller,
                                 SimFx2ViolationSink violation)
    : board_(board), violation_(std::move(violation))
{
    controller.LearnOpcode(ReadOpcode, 0);
    controller.LearnOpcode(WriteOpcode, WritePayload);
    // The handlers capture this, so the model must stay at one address for as long as the
    // controller can call them.
    for (int opcode : {ReadOpcode, WriteOpcode})
        controller.Serve(SimFx2Transport::Spi, opcode,
                         [this](const SimFx2CameraCommand& c) { return Take(c); });
}

void SimFx2GainModel::Script(const std::vector<Block>& blocks)
{
    board_.Locked([&] { script_.assign(blocks.begin(), blocks.end()); });
}

void SimFx2GainModel::Hold(const Block& block)
{
    board_.Locked([&] { held_ = block; });
}

SimFx2GainModel::Block SimFx2GainModel::Held() const
{
    return board_.Locked([this] { return held_; });
}

int SimFx2GainModel::Requests() const
{
    return board_.Locked([this] { return requests_; });
}

std::vector<SimFx2GainModel::Block> SimFx2GainModel::Writes() const
{
    return board_.Locked([this] { return writes_; });
}

std::vector<uint8_t> SimFx2GainModel::Take(const SimFx2CameraCommand& command)
{
    if (command.command == ReadOpcode) {
        ++requests_;
        Block answer = held_;
        // A scripted answer leaves the held block alone: with script {A} and held block B, three
        // reads give A, B, B. A write made while script remains shows up in reads only once the
        // script is drained.
        if (!script_.empty()) {
            answer = script_.front();
            script_.pop_front();
        }
        return std::vector<uint8_t>(answer.begin(), answer.end());
    }
    const std::vector<uint8_t>& payload = command.arguments;
    // The size test comes first because it makes the two index accesses valid.
    if (payload.size() != static_cast<size_t>(WritePayload) || payload[0] != 0 || payload[1] != 0) {
        violation_("gain block: opcode 0x8C wants 00 00 and sixteen bytes, not: " +
                   SimFx2CommandWords::Hex(payload));
        return {};
    }
    std::copy(payload.begin() + 2, payload.end(), held_.begin());
    writes_.push_back(held_);
    return {};
}

}   // namespace VexaSim
