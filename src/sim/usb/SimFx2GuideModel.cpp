/*
 * Tracks the guide relays as a bit mask that the registered commands change and the test reads
 * under the board's lock. Each responder wraps Take and returns an empty vector, since no relay
 * command is answered; Take itself expects the lock to be held.
 */
#include "sim/usb/SimFx2GuideModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2CommandWords.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

SimFx2GuideModel::SimFx2GuideModel(SimFx2Board& board, SimFx2Controller& controller,
                                   SimFx2ViolationSink violation)
    : board_(board), violation_(std::move(violation))
{
    const bool cmdChannel = controller.Family() == SimFx2Family::SonySci;
    // The loop depends on the open command directly following the four close commands, 0x14 to
    // 0x17 and then 0x18.
    for (int command = CloseRelay; command <= OpenAll; ++command) {
        const auto responder = [this](const SimFx2CameraCommand& c) {
            Take(c);
            return std::vector<uint8_t>{};
        };
        controller.Serve(SimFx2Transport::I2C, command, responder);
        controller.Serve(SimFx2Transport::Parallel, command, responder);
        if (cmdChannel) {
            controller.LearnOpcode(static_cast<uint8_t>(command), 0);
            controller.Serve(SimFx2Transport::Spi, command, responder);
        }
    }
}

int SimFx2GuideModel::ClosedRelays() const
{
    return board_.Locked([this] { return closed_; });
}

void SimFx2GuideModel::Take(const SimFx2CameraCommand& command)
{
    if (!command.arguments.empty()) {
        violation_("guide relays: " + SimFx2CommandWords::Name(command) +
                   " carries arguments: " + SimFx2CommandWords::Hex(command.arguments));
        return;
    }
    // Closings accumulate until the open command: 0x14 and then 0x16 leave bits 0 and 2 set, a
    // mask of 5. Closing a closed relay changes nothing.
    if (command.command == OpenAll)
        closed_ = 0;
    else
        closed_ |= 1 << (command.command - CloseRelay);
}

}   // namespace VexaSim
