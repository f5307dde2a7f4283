/*
 * Packs a register and a value into two bytes, high byte first, for one SPI transfer.
 */
#include "device/fx2/KvDevice.h"

#include "device/fx2/ISPIDevice.h"

namespace VexaCore {

KvDevice::KvDevice(ISPIDevice* spi) : spi_(spi)
{
}

bool KvDevice::SPIWrite(int reg, int value)
{
    // Register 3 with value 0x5A7 gives 0x35, 0xA7.
    const unsigned char frame[2] = {static_cast<unsigned char>(reg << 4 | (value >> 8 & 0x0F)),
                                    static_cast<unsigned char>(value & 0xFF)};
    // What comes back is dropped.
    unsigned char answer[2] = {};
    return spi_->Transfer(frame, answer, sizeof frame);
}

} // namespace VexaCore
