/*
 * Decodes each I2C transfer, reports malformed shapes, applies injected faults and then routes it
 * by address to the EEPROM or the command port. A shape violation does not end the transfer,
 * except when the address byte is missing. EEPROM pointer and busy state carry over between
 * transfers, so the order of accesses matters.
 */
#include "sim/usb/SimFx2I2C.h"

#include "sim/usb/SimFx2Bridge.h"

#include <string>

namespace VexaSim {

SimFx2I2C::SimFx2I2C(SimFx2ViolationSink violation)
    : violation_(std::move(violation)), eeprom_(EepromSize, 0xFF)
{
}

void SimFx2I2C::QueuePortRead(const std::vector<uint8_t>& bytes)
{
    portReads_.insert(portReads_.end(), bytes.begin(), bytes.end());
}

SimFx2Answer SimFx2I2C::Transfer(const SimBridgeCommand& command)
{
    if (command.payload.empty()) {
        violation_("I2C transfer without an address byte");
        return SimFx2Answer::Stall();
    }
    // The address sits above the direction bit: 0xA2 is a write to 0x51, 0xA3 a read from it.
    const uint8_t addressByte = command.payload[0];
    const int address = addressByte >> 1;
    const bool read = (addressByte & 1) != 0;
    // Either field being set selects the poll form, which must then be complete: for the EEPROM,
    // sub-code 0xA2, value 0xFFFF and value2 1, on a write.
    const bool poll = command.subCode != 0 || command.value != 0;
    if (poll && (command.subCode != (addressByte & 0xFE) || command.value != 0xFFFF ||
                 command.value2 != 1 || read))
        violation_("I2C poll form with sub-code, value or value2 out of shape: " +
                   DescribeCommand(command));
    if (!poll && command.value2 > 1)
        violation_("I2C end flag other than 0 or 1: " + DescribeCommand(command));
    if (read && command.payload.size() != 1)
        violation_("I2C read with data bytes");
    if (!read && command.inLength != 0)
        violation_("I2C write that asks for answer bytes");
    if (command.replyFlag != 0xFF)
        violation_("I2C transfer without the reply flag");

    ++accesses_;
    // The counter stops at zero, so one access fails: after NakAccess(2) the next access leaves 1
    // and the one after it stalls. Accesses to any address count, including the refused one.
    if (nakCountdown_ > 0 && --nakCountdown_ == 0)
        return SimFx2Answer::Stall();

    const std::vector<uint8_t> data(command.payload.begin() + 1, command.payload.end());
    if (address == EepromAddress)
        return Eeprom(command, read, poll, data);
    if (address == CommandPortAddress)
        return CommandPort(command, read, poll, data);
    return SimFx2Answer::Stall();
}

SimFx2Answer SimFx2I2C::Eeprom(const SimBridgeCommand& command, bool read, bool poll,
                               const std::vector<uint8_t>& data)
{
    // A negative count is never decremented and so lasts until changed. This test precedes the
    // busy test, so a silenced access does not use up the write cycle.
    if (eepromSilent_ != 0) {
        if (eepromSilent_ > 0)
            --eepromSilent_;
        return SimFx2Answer::Stall();
    }
    if (busy_) {
        // Still in its write cycle: it ignores this access and is done afterwards.
        busy_ = false;
        return SimFx2Answer::Stall();
    }
    // Reading starts where the last access left the pointer, and wraps from 8191 to 0.
    if (read) {
        std::vector<uint8_t> bytes(command.inLength);
        for (uint8_t& b : bytes) {
            b = eeprom_[static_cast<size_t>(pointer_)];
            pointer_ = (pointer_ + 1) % EepromSize;
        }
        return SimFx2Answer::Bytes(std::move(bytes));
    }
    if (data.size() == 1) {
        violation_("EEPROM write with a one-byte memory address");
        return {};
    }
    // Two bytes alone only move the pointer, which is how a host picks the start of a later read.
    // Addresses wrap at the EEPROM size: 0x2005 becomes 5.
    if (data.size() >= 2)
        pointer_ = ((data[0] << 8) | data[1]) % EepromSize;
    if (data.size() > 2) {
        EepromWrite write{pointer_, std::vector<uint8_t>(data.begin() + 2, data.end()), poll,
                          false};
        // Only the offset within the page advances. Four bytes written at 30 have page 16 and
        // start 14, so they land at 30, 31, 16 and 17, and the pointer ends at 18.
        const int page = pointer_ - pointer_ % EepromPage;
        const int start = pointer_ % EepromPage;
        const int n = static_cast<int>(write.data.size());
        write.wrapped = start + n > EepromPage;
        for (int i = 0; i < n; ++i)
            eeprom_[static_cast<size_t>(page + (start + i) % EepromPage)] =
                write.data[static_cast<size_t>(i)];
        pointer_ = page + (start + n) % EepromPage;
        busy_ = !poll;
        eepromWrites_.push_back(std::move(write));
    }
    return {};
}

SimFx2Answer SimFx2I2C::CommandPort(const SimBridgeCommand& command, bool read, bool poll,
                                    const std::vector<uint8_t>& data)
{
    if (read) {
        // A short queue stalls without consuming anything: with 2 bytes queued and 3 asked for,
        // both stay for a later read.
        if (portReads_.size() < command.inLength)
            return SimFx2Answer::Stall();
        std::vector<uint8_t> bytes(portReads_.begin(), portReads_.begin() + command.inLength);
        portReads_.erase(portReads_.begin(), portReads_.begin() + command.inLength);
        return SimFx2Answer::Bytes(std::move(bytes));
    }
    // Recorded before the observer is called, so the observer already finds this write in the
    // list.
    portWrites_.push_back({data, command.value2 == 1, poll});
    if (portObserver_)
        portObserver_(portWrites_.back());
    return {};
}

} // namespace VexaSim
