#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

class SimFx2Board;

// What a command model of the FX2 camera (cooler, wheel) shares: the family's transport and
// reply form, its own responders on the controller, and the faults a test asks for.
//
// - Transport: Vym I2C ("Vym" frames), Zelk the parallel bus, SciCam and SonySci the "CMD"
//   channel (Serve teaches the slave each opcode's payload length).
// - Reply form: Words gives values as 16-bit words, little-endian for Zelk and big-endian on
//   the "CMD" channel (Vym replies are bytes, one per parallel-bus word, which the controller
//   lays out). Unit is the size of one reply unit: a byte for Vym, a word otherwise.
// - Faults, each per command and counted down per reply: Silence (no reply: nothing queued on
//   the bus, so the host's read comes up short; on the "CMD" channel the answer bytes stay
//   zero) and Shorten (the reply loses its last unit). FailNextExchange makes the next SPI
//   chunk stall, the "CMD" channel's only failed exchange.
//
// Lives inside a model's shared state (responders hold that state, so a model may go before
// the controller). Responders run with the board's lock held; every other member takes it.
class SimFx2ModelPort
{
public:
    using Reply = std::vector<uint8_t>;
    using Handler = std::function<Reply(const SimFx2CameraCommand& command)>;

    SimFx2ModelPort(SimFx2Controller& controller, SimFx2Board& board,
                    SimFx2ViolationSink violation);

    SimFx2Family Family() const { return family_; }
    SimFx2Transport Transport() const;
    bool UsesCmdChannel() const;
    SimFx2Board& Board() const { return board_; }

    // Registers the model's handler for a command (payloadLength: the "CMD" payload, for the
    // SPI families); the faults are applied to what it answers.
    void Serve(int command, int payloadLength, Handler handler);

    // Values as words in the family's order; a value is cut to 16 bits.
    Reply Words(std::initializer_list<int> values) const;
    // A word argument in the family's order (a one-byte argument is that byte); -1 when the
    // command carries no argument.
    int WordArgument(const SimFx2CameraCommand& command) const;
    // False (with a violation) when the command does not carry exactly n argument bytes.
    bool Expect(const SimFx2CameraCommand& command, size_t n) const;
    void Violation(const std::string& reason) const;

    size_t Unit() const { return family_ == SimFx2Family::Vym ? 1 : 2; }
    void Silence(int command, int times);
    void Shorten(int command, int times);
    void FailNextExchange();

    // Commands of this code on the model's transport among the controller's records.
    int Count(int command) const;

private:
    struct Fault
    {
        int silent = 0;
        int shortened = 0;
    };

    Reply Apply(int command, Reply reply);

    SimFx2Controller& controller_;
    SimFx2Board& board_;
    SimFx2Family family_;
    SimFx2ViolationSink violation_;
    std::map<int, Fault> faults_;
};

}   // namespace VexaSim
