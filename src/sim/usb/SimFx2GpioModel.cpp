/*
 * Registers one handler for the three GPIO commands on each transport the family may use, and
 * keeps the last direction and value words for the test. Take answers the information request and
 * stores the other two. It relies on its caller holding the board's lock, which the accessors take
 * for themselves.
 */
#include "sim/usb/SimFx2GpioModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2CommandWords.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

SimFx2GpioModel::SimFx2GpioModel(SimFx2Board& board, SimFx2Controller& controller,
                                 SimFx2ViolationSink violation)
    : board_(board), violation_(std::move(violation))
{
    const bool cmdChannel = controller.Family() == SimFx2Family::SonySci;
    for (int command : {InformationCommand, DirectionCommand, ValuesCommand}) {
        const auto responder = [this](const SimFx2CameraCommand& c) { return Take(c); };
        controller.Serve(SimFx2Transport::I2C, command, responder);
        controller.Serve(SimFx2Transport::Parallel, command, responder);
        if (cmdChannel) {
            // The payload length tells the slave where a command ends: none for the information
            // request, two bytes for a word.
            controller.LearnOpcode(static_cast<uint8_t>(command),
                                   command == InformationCommand ? 0 : 2);
            controller.Serve(SimFx2Transport::Spi, command, responder);
        }
    }
}

void SimFx2GpioModel::SetInformation(const std::vector<uint8_t>& bytes)
{
    // The bytes are answered exactly as given, so the caller must supply all four.
    board_.Locked([&] { information_ = bytes; });
}

int SimFx2GpioModel::Direction() const
{
    return board_.Locked([this] { return direction_; });
}

int SimFx2GpioModel::Values() const
{
    return board_.Locked([this] { return values_; });
}

std::vector<uint8_t> SimFx2GpioModel::Take(const SimFx2CameraCommand& command)
{
    if (command.command == InformationCommand) {
        // A malformed request gets an empty answer instead of the information bytes.
        if (!command.arguments.empty()) {
            violation_("GPIO: " + SimFx2CommandWords::Name(command) +
                       " carries arguments: " + SimFx2CommandWords::Hex(command.arguments));
            return {};
        }
        return information_;
    }
    // A negative result marks arguments that are not one word; the earlier direction or values
    // then stay in place. Only three commands are registered, so whatever is not the direction
    // command here is the values command.
    const int word = SimFx2CommandWords::Word(command);
    if (word < 0) {
        violation_("GPIO: " + SimFx2CommandWords::Name(command) +
                   " wants one word, not: " + SimFx2CommandWords::Hex(command.arguments));
        return {};
    }
    (command.command == DirectionCommand ? direction_ : values_) = word;
    return {};
}

}   // namespace VexaSim
