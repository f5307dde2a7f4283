#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/usb/ISimSpiSlave.h"
#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

// The bridge's SPI master (command 6). The chunks sent to one chip select form one
// transaction, which ends with the chunk whose value2 is 1; the sub-code ((mode << 7) | chip
// select) and the clock code must not change inside it, and no chunk may exceed one bulk
// packet's payload (496 bytes at high speed, 48 otherwise). The reply carries the slave's bytes;
// a chip select without a slave answers zeros. Not thread-safe on its own: the board
// serialises it.
class SimFx2Spi
{
public:
    static constexpr int HighSpeedChunk = 496;
    static constexpr int FullSpeedChunk = 48;

    struct Transaction
    {
        int chipSelect = -1;
        bool modeBit = false;
        int clockCode = -1;
        std::vector<int> chunks;        // the size of each chunk, in order
        std::vector<int> lastFlags;     // each chunk's value2
        std::vector<uint8_t> out;
        std::vector<uint8_t> in;
        bool complete = false;          // ended with value2 = 1 (not cut by a failed chunk)
    };

    explicit SimFx2Spi(SimFx2ViolationSink violation);

    SimFx2Answer Chunk(const SimBridgeCommand& command, bool highSpeed);

    void Attach(int chipSelect, std::shared_ptr<ISimSpiSlave> slave);
    // The k-th chunk from now (1 = the next) stalls; it ends its transaction.
    void FailChunk(int k) { failCountdown_ = k; }
    // Each of the next `times` chunks (-1: every one) whose bytes start with prefix stalls and
    // ends its transaction (a "CMD" frame of one opcode, say); an empty prefix ends the rule.
    void StallChunksStartingWith(std::vector<uint8_t> prefix, int times)
    {
        stallPrefix_ = std::move(prefix);
        stallTimes_ = times;
    }

    // Finished transactions, then the open one (if any).
    std::vector<Transaction> Transactions() const;
    int Chunks() const { return chunks_; }
    bool InTransaction() const { return open_; }

private:
    void Finish(bool complete);

    SimFx2ViolationSink violation_;
    std::map<int, std::shared_ptr<ISimSpiSlave>> slaves_;
    std::vector<Transaction> done_;
    Transaction current_;
    bool open_ = false;
    uint8_t subCode_ = 0;
    int failCountdown_ = 0;
    std::vector<uint8_t> stallPrefix_;
    int stallTimes_ = 0;
    int chunks_ = 0;
};

} // namespace VexaSim
