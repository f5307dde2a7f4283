/*
 * Registers a model's handlers with the controller and passes every reply through Apply, which
 * drops or shortens it when a test has asked for that. The family, read once at construction,
 * decides the transport, the byte order of words and the size of a reply unit. Fault counts sit in
 * faults_ by command number: Silence and Shorten set them under the board's lock, and Apply uses
 * them up one reply at a time.
 */
#include "sim/usb/SimFx2ModelPort.h"

#include "sim/usb/SimFx2Board.h"

namespace VexaSim {

SimFx2ModelPort::SimFx2ModelPort(SimFx2Controller& controller, SimFx2Board& board,
                                 SimFx2ViolationSink violation)
    : controller_(controller),
      board_(board),
      family_(controller.Family()),
      violation_(std::move(violation))
{}

bool SimFx2ModelPort::UsesCmdChannel() const
{
    return family_ == SimFx2Family::SciCam || family_ == SimFx2Family::SonySci;
}

// A family that is neither on the "CMD" channel nor Zelk falls through to I2C.
SimFx2Transport SimFx2ModelPort::Transport() const
{
    if (UsesCmdChannel())
        return SimFx2Transport::Spi;
    return family_ == SimFx2Family::Zelk ? SimFx2Transport::Parallel : SimFx2Transport::I2C;
}

// The handler runs before the faults are applied, so a silenced command still changes the model's
// state and only its reply is lost. The opcode is narrowed to one byte for the slave, so on the
// "CMD" channel a command must fit in 8 bits.
void SimFx2ModelPort::Serve(int command, int payloadLength, Handler handler)
{
    controller_.Serve(Transport(), command,
                      [this, command, handler = std::move(handler)](const SimFx2CameraCommand& c) {
                          return Apply(command, handler(c));
                      });
    if (UsesCmdChannel())
        controller_.LearnOpcode(static_cast<uint8_t>(command), payloadLength);
}

// 0x1234 becomes 12 34 on the "CMD" channel and 34 12 elsewhere; -1 becomes FF FF.
SimFx2ModelPort::Reply SimFx2ModelPort::Words(std::initializer_list<int> values) const
{
    Reply bytes;
    for (int value : values) {
        const auto low = static_cast<uint8_t>(value & 0xFF);
        const auto high = static_cast<uint8_t>(value >> 8 & 0xFF);
        if (UsesCmdChannel()) {
            bytes.push_back(high);
            bytes.push_back(low);
        } else {
            bytes.push_back(low);
            bytes.push_back(high);
        }
    }
    return bytes;
}

// Bytes after the second are ignored. A real word lies in 0 to 65535, so -1 cannot be mistaken for
// one.
int SimFx2ModelPort::WordArgument(const SimFx2CameraCommand& command) const
{
    const Reply& a = command.arguments;
    if (a.empty())
        return -1;
    if (a.size() == 1)
        return a[0];
    return UsesCmdChannel() ? a[0] << 8 | a[1] : a[0] | a[1] << 8;
}

bool SimFx2ModelPort::Expect(const SimFx2CameraCommand& command, size_t n) const
{
    if (command.arguments.size() == n)
        return true;
    Violation(SimFx2Controller::Describe(command) + ": " + std::to_string(n) +
              " argument bytes expected");
    return false;
}

// An empty sink is allowed; the message is then dropped.
void SimFx2ModelPort::Violation(const std::string& reason) const
{
    if (violation_)
        violation_(std::string(SimFx2Controller::Name(family_)) + " camera: " + reason);
}

// Replaces any count still pending instead of adding to it, so 0 cancels the fault.
void SimFx2ModelPort::Silence(int command, int times)
{
    board_.Locked([&] { faults_[command].silent = times; });
}

void SimFx2ModelPort::Shorten(int command, int times)
{
    board_.Locked([&] { faults_[command].shortened = times; });
}

void SimFx2ModelPort::FailNextExchange()
{
    board_.WithSpi([](SimFx2Spi& spi) { spi.FailChunk(1); });
}

SimFx2ModelPort::Reply SimFx2ModelPort::Apply(int command, Reply reply)
{
    auto found = faults_.find(command);
    if (found == faults_.end())
        return reply;
    Fault& fault = found->second;
    // Silence goes first and leaves the shorten count alone: with one of each, the first reply is
    // empty, the second is short and the third is whole.
    if (fault.silent > 0) {
        --fault.silent;
        return {};
    }
    if (fault.shortened > 0) {
        --fault.shortened;
        // A four-byte reply becomes three bytes for Vym and two otherwise; one smaller than a unit
        // becomes empty.
        reply.resize(reply.size() >= Unit() ? reply.size() - Unit() : 0);
    }
    return reply;
}

int SimFx2ModelPort::Count(int command) const
{
    int n = 0;
    for (const SimFx2CameraCommand& c : controller_.Commands(Transport()))
        if (c.command == command)
            ++n;
    return n;
}

}   // namespace VexaSim
