#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/usb/ISimSpiSlave.h"
#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

// The register port of a Brivo camera, an SPI slave on chip select 1: each transaction is one
// 16-bit write, the 4-bit register in the high nibble of the first byte and the 12-bit value in
// the rest (big-endian). A transaction of any other length is a protocol violation and is not
// recorded. The slave answers zeros. An observer hears each write (with the board's lock held).
// Not thread-safe on its own: the board serialises it.
class SimKvRegisters : public ISimSpiSlave
{
public:
    static constexpr int ChipSelect = 1;

    struct Write
    {
        int reg = 0;
        int value = 0;
        std::vector<uint8_t> bytes;   // the two bytes as they travelled
    };
    using Observer = std::function<void(const Write& write)>;

    explicit SimKvRegisters(SimFx2ViolationSink violation);

    void Begin() override;
    uint8_t Exchange(uint8_t mosi) override;
    void End() override;

    const std::vector<Write>& Writes() const { return writes_; }
    // The last value written to a register, -1 when never.
    int Value(int reg) const;
    void ClearWrites() { writes_.clear(); }
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

private:
    SimFx2ViolationSink violation_;
    std::vector<uint8_t> current_;
    std::vector<Write> writes_;
    Observer observer_;
};

}   // namespace VexaSim
