#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "sim/usb/ISimSpiSlave.h"

namespace VexaSim {

// The "CMD" slave of the SciCam and SonySci cameras. A transaction is "CMD", an opcode, the
// opcode's payload (the slave knows each opcode's length) and then as many bytes as the host
// wants answered: the slave puts its answer where the host sends those trailing bytes, across
// chunks. While the host sends the command part the slave answers a non-zero filler, so a host
// that takes the answer from the wrong place is caught.
//
// Built in: 0xFD answers its big-endian word, 0x50 the word + 1 (16 bits). Tests and the camera
// controller script other opcodes. A fault gives wrong handshake (0xFD) answers for k
// handshakes, or until pin 0 of the bridge has been pulsed (high, then low).
//
// Every transaction is recorded with the bytes the host sent. One that does not start with
// "CMD" is no command: it is answered with zeros from its first byte that breaks the prefix
// and recorded raw (framed false); that is not a protocol fault, since other traffic shares the
// chip select. An observer hears each transaction as it ends (with the board's lock held).
class SimSpiCmdSlave : public ISimSpiSlave
{
public:
    static constexpr uint8_t Filler = 0xC3;
    static constexpr uint8_t EchoOpcode = 0xFD;
    static constexpr uint8_t IncrementOpcode = 0x50;

    using Responder = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& payload)>;

    struct Command
    {
        bool framed = false;            // started with "CMD"
        int opcode = -1;
        std::vector<uint8_t> payload;
        int answered = 0;               // bytes clocked after the payload
        bool known = false;
        std::vector<uint8_t> raw;   // every byte the host sent, "CMD" included
    };
    using Observer = std::function<void(const Command& command)>;
    // Answers each byte of a transaction that is no "CMD" frame, given every byte sent in it so
    // far (the current one last); without one such bytes are answered with zeros.
    using RawResponder = std::function<uint8_t(const std::vector<uint8_t>& sent)>;

    SimSpiCmdSlave();

    void Script(uint8_t opcode, int payloadLength, Responder responder);
    // The opcode is unknown again (its payload length too).
    void Forget(uint8_t opcode);
    // Called as each transaction ends; null stops it.
    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    void SetRawResponder(RawResponder responder) { rawResponder_ = std::move(responder); }
    // The raw responder in place, so that a model can answer some raw bytes and hand the rest
    // on to it.
    const RawResponder& GetRawResponder() const { return rawResponder_; }

    void FailHandshakes(int k) { failHandshakes_ = k; }
    void FailHandshakesUntilPulse() { failUntilPulse_ = true; pinHigh_ = false; }
    // The bridge's port 0 pin 0.
    void Pin0(bool level);

    const std::vector<Command>& Commands() const { return commands_; }

    void Begin() override;
    uint8_t Exchange(uint8_t mosi) override;
    void End() override;

private:
    uint8_t RawAnswer() const;

    struct Entry
    {
        int payloadLength;
        Responder responder;
    };

    std::map<uint8_t, Entry> table_;
    std::vector<Command> commands_;
    Command current_;
    int position_ = 0;
    std::vector<uint8_t> answer_;
    int failHandshakes_ = 0;
    bool failUntilPulse_ = false;
    bool pinHigh_ = false;
    Observer observer_;
    RawResponder rawResponder_;
};

} // namespace VexaSim
