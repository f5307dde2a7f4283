#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

// The bridge's I2C master (command 4) with what hangs on the camera's bus:
// - 0x51, an 8 KiB EEPROM with a 2-byte big-endian address pointer, sequential reads and
//   writes, and 16-byte pages (a write across a page boundary wraps within the page). A data
//   write without the poll form leaves it busy: its next access is not acknowledged;
// - 0x40, the camera's command port: writes are recorded, reads take bytes from a queue that
//   the test fills.
// Anything unacknowledged (an unknown address, a busy EEPROM, an injected NAK, an empty read
// queue) stalls the reply. Not thread-safe on its own: the board serialises it.
class SimFx2I2C
{
public:
    static constexpr int EepromAddress = 0x51;
    static constexpr int CommandPortAddress = 0x40;
    static constexpr int EepromSize = 8192;
    static constexpr int EepromPage = 16;

    struct EepromWrite
    {
        int address;                 // where the data started
        std::vector<uint8_t> data;
        bool poll;
        bool wrapped;                // the data crossed a page boundary and wrapped
    };
    struct PortWrite
    {
        std::vector<uint8_t> data;
        bool end;
        bool poll;
    };

    explicit SimFx2I2C(SimFx2ViolationSink violation);

    SimFx2Answer Transfer(const SimBridgeCommand& command);
    void SetSpeed(uint8_t speed) { speed_ = speed; }
    void SetTimeout(uint16_t ms) { timeoutMs_ = ms; }

    // The k-th access from now (1 = the next) is not acknowledged.
    void NakAccess(int k) { nakCountdown_ = k; }
    // The EEPROM acknowledges none of its next k accesses (-1: none ever again; 0 ends it).
    void SilenceEeprom(int k) { eepromSilent_ = k; }

    std::vector<uint8_t>& Eeprom() { return eeprom_; }
    int EepromPointer() const { return pointer_; }
    bool EepromBusy() const { return busy_; }
    const std::vector<EepromWrite>& EepromWrites() const { return eepromWrites_; }

    void QueuePortRead(const std::vector<uint8_t>& bytes);
    size_t PortReadsQueued() const { return portReads_.size(); }
    const std::vector<PortWrite>& PortWrites() const { return portWrites_; }
    // Called for every command-port write (with the board's lock held; it may use the board).
    void SetPortWriteObserver(std::function<void(const PortWrite&)> observer)
    {
        portObserver_ = std::move(observer);
    }

    int Accesses() const { return accesses_; }
    uint8_t Speed() const { return speed_; }
    uint16_t Timeout() const { return timeoutMs_; }

private:
    SimFx2Answer Eeprom(const SimBridgeCommand& command, bool read, bool poll,
                        const std::vector<uint8_t>& data);
    SimFx2Answer CommandPort(const SimBridgeCommand& command, bool read, bool poll,
                             const std::vector<uint8_t>& data);

    SimFx2ViolationSink violation_;
    std::vector<uint8_t> eeprom_;
    int pointer_ = 0;
    bool busy_ = false;
    std::vector<EepromWrite> eepromWrites_;
    std::deque<uint8_t> portReads_;
    std::vector<PortWrite> portWrites_;
    std::function<void(const PortWrite&)> portObserver_;
    int nakCountdown_ = 0;
    int eepromSilent_ = 0;
    int accesses_ = 0;
    uint8_t speed_ = 0;
    uint16_t timeoutMs_ = 0;
};

} // namespace VexaSim
