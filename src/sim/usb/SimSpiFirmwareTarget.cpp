/*
 * Adds erase and program commands to a command slave, so that a firmware update can be run against
 * it and inspected. Programmed words are kept here under a mutex, while erased addresses are read
 * back from the slave's own command records. Faults are armed as countdowns that Program steps
 * down.
 */
#include "sim/usb/SimSpiFirmwareTarget.h"

#include "sim/usb/SimSpiCmdSlave.h"

namespace VexaSim {

namespace {

constexpr int ManyHandshakes = 1 << 20;

} // namespace

std::shared_ptr<SimSpiFirmwareTarget> SimSpiFirmwareTarget::Install(SimSpiCmdSlave& slave)
{
    auto target = std::make_shared<SimSpiFirmwareTarget>();
    slave.Script(EraseOpcode, 4, [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(); });
    SimSpiCmdSlave* slaveOfTarget = &slave;   // the slave owns the scripts that use it
    // The script shares ownership of the target, so the target lives on even if the caller drops
    // the returned pointer.
    slave.Script(ProgramOpcode, ProgramPayload,
                 [target, slaveOfTarget](const std::vector<uint8_t>& payload) {
                     return target->Program(*slaveOfTarget, payload);
                 });
    return target;
}

std::vector<uint8_t> SimSpiFirmwareTarget::Program(SimSpiCmdSlave& slave,
                                                   const std::vector<uint8_t>& payload)
{
    std::vector<uint16_t> words;
    // Pairs are big-endian, 0x12 0x34 giving 0x1234; an odd last byte is left out.
    for (size_t i = 0; i + 1 < payload.size(); i += 2)
        words.push_back(static_cast<uint16_t>(payload[i] << 8 | payload[i + 1]));
    bool fail = false;
    bool failHandshakes = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        programs_.push_back(std::move(words));
        // With 3 set, the third program from now fails and the count rests at 0, so later ones
        // succeed.
        if (failProgramIn_ > 0)
            fail = --failProgramIn_ == 0;
        if (failHandshakesIn_ > 0)
            failHandshakes = --failHandshakesIn_ == 0;
    }
    // Done after the mutex is released. This program still gets its own answer; the handshakes
    // that follow fail.
    if (failHandshakes)
        slave.FailHandshakes(ManyHandshakes);
    return {static_cast<uint8_t>(fail ? ProgramAnswer ^ 0x40 : ProgramAnswer)};
}

std::vector<uint32_t> SimSpiFirmwareTarget::Erased(const SimSpiCmdSlave& slave)
{
    std::vector<uint32_t> addresses;
    for (const SimSpiCmdSlave::Command& command : slave.Commands()) {
        // Skips other commands and erases cut short before their four address bytes.
        if (!command.framed || command.opcode != EraseOpcode || command.payload.size() != 4)
            continue;
        uint32_t address = 0;
        // Most significant byte first: 00 01 00 00 gives 65536.
        for (uint8_t byte : command.payload)
            address = address << 8 | byte;
        addresses.push_back(address);
    }
    return addresses;
}

std::vector<std::vector<uint16_t>> SimSpiFirmwareTarget::Programs() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return programs_;
}

void SimSpiFirmwareTarget::FailProgram(int n)
{
    std::lock_guard<std::mutex> hold(mutex_);
    failProgramIn_ = n;
}

void SimSpiFirmwareTarget::FailHandshakesAfterProgram(int n)
{
    std::lock_guard<std::mutex> hold(mutex_);
    failHandshakesIn_ = n;
}

} // namespace VexaSim
