#pragma once

#include <cstdint>

namespace VexaSim {

// A device on the simulated bridge's SPI bus, full duplex: for every byte the master clocks
// out, the slave answers one byte at the same time. Begin and End frame one transaction (one
// chip-select period). Called with the board's lock held.
class ISimSpiSlave
{
public:
    virtual ~ISimSpiSlave() = default;

    virtual void Begin() = 0;
    virtual uint8_t Exchange(uint8_t mosi) = 0;
    virtual void End() = 0;
};

} // namespace VexaSim
