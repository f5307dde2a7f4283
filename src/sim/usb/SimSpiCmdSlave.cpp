/*
 * Decodes a framed command byte by byte as it is clocked in and answers within the same
 * transaction. Begin resets the decoder, Exchange uses the byte's position to tell prefix, opcode,
 * payload and answer apart, and End records the result and tells the observer. Answers come from a
 * table of responders by opcode.
 */
#include "sim/usb/SimSpiCmdSlave.h"

namespace VexaSim {

namespace {
constexpr uint8_t Frame[] = {0x43, 0x4D, 0x44};

std::vector<uint8_t> Word(int value)
{
    return {static_cast<uint8_t>(value >> 8 & 0xFF), static_cast<uint8_t>(value & 0xFF)};
}

int WordOf(const std::vector<uint8_t>& payload)
{
    return payload.size() >= 2 ? payload[0] << 8 | payload[1] : 0;
}
} // namespace

SimSpiCmdSlave::SimSpiCmdSlave()
{
    // The responder captures this, so the slave must stay at its address. The fault is read before
    // the counter drops, so a count of 1 spoils exactly one handshake: 0x1234 is then answered as
    // 0x486E.
    Script(EchoOpcode, 2, [this](const std::vector<uint8_t>& payload) {
        int word = WordOf(payload);
        const bool fail = failUntilPulse_ || failHandshakes_ > 0;
        if (failHandshakes_ > 0)
            --failHandshakes_;
        if (fail)
            word ^= 0x5A5A;
        return Word(word);
    });
    Script(IncrementOpcode, 2, [](const std::vector<uint8_t>& payload) {
        // The mask makes 0xFFFF wrap to 0.
        return Word((WordOf(payload) + 1) & 0xFFFF);
    });
}

void SimSpiCmdSlave::Script(uint8_t opcode, int payloadLength, Responder responder)
{
    table_[opcode] = {payloadLength, std::move(responder)};
}

void SimSpiCmdSlave::Forget(uint8_t opcode)
{
    table_.erase(opcode);
}

void SimSpiCmdSlave::Pin0(bool level)
{
    if (level)
        pinHigh_ = true;
    else if (pinHigh_)
        failUntilPulse_ = false;
}

void SimSpiCmdSlave::Begin()
{
    current_ = Command{};
    position_ = 0;
    answer_.clear();
}

uint8_t SimSpiCmdSlave::Exchange(uint8_t mosi)
{
    const int at = position_++;
    current_.raw.push_back(mosi);
    if (at < 3) {
        current_.framed = (at == 0 || current_.framed) && mosi == Frame[at];
        return current_.framed ? Filler : RawAnswer();
    }
    if (!current_.framed)
        return RawAnswer();
    if (at == 3) {
        current_.opcode = mosi;
        current_.known = table_.count(mosi) != 0;
        return Filler;
    }
    const int payloadLength = current_.known ? table_.at(static_cast<uint8_t>(current_.opcode))
                                                   .payloadLength
                                             : 0;
    const int inPayload = at - 4;
    if (inPayload < payloadLength) {
        current_.payload.push_back(mosi);
        return Filler;
    }
    // Runs once, on the first byte after the payload; a transaction that stops at the payload
    // never calls its responder. For 43 4D 44 FD 12 34 00 00 that is position 6, and the last two
    // bytes return 12 34.
    if (inPayload == payloadLength && current_.known)
        answer_ = table_.at(static_cast<uint8_t>(current_.opcode)).responder(current_.payload);
    const int index = current_.answered++;
    return index < static_cast<int>(answer_.size()) ? answer_[static_cast<size_t>(index)] : 0;
}

uint8_t SimSpiCmdSlave::RawAnswer() const
{
    return rawResponder_ ? rawResponder_(current_.raw) : 0;
}

void SimSpiCmdSlave::End()
{
    if (position_ > 0) {
        commands_.push_back(current_);
        if (observer_)
            observer_(commands_.back());
    }
    current_ = Command{};
    position_ = 0;
}

} // namespace VexaSim
