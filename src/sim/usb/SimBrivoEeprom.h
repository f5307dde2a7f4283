#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VexaSim {

class SimFx2I2C;

// The contents of a Brivo camera's EEPROM that its start-up reads: the identity bytes at 5, 6,
// 8 and 9 and the information block at 42 (protocol, little-endian; the description and the
// manufacturer, each NUL-terminated and of any length; the capability byte; width and height,
// little-endian; the pixel sizes x 10, the bin maxima and the pre-charge offset / 32, each a
// signed byte). The ADC blocks at 10 and 26 and the colour block at 1000 are seeded by their
// own models' tests when needed.
struct SimBrivoEeprom
{
    static constexpr int BlockAddress = 42;

    uint32_t identity = 0x00345678;
    int protocol = 0x0102;
    std::string description = "Brivo Camera 2F";
    std::string manufacturer = "Corvan";
    uint8_t capabilities = 0x01;
    int width = 640;
    int height = 480;
    int8_t xPixelSize = 65;   // x 10
    int8_t yPixelSize = 65;
    int8_t xBinMax = 4;
    int8_t yBinMax = 4;
    int8_t preCharge = 3;   // x 32

    // The block's bytes as they lie in the EEPROM from its address.
    std::vector<uint8_t> Block() const;
    // Writes the identity and the block into the EEPROM (call under the board's lock).
    void SeedInto(SimFx2I2C& i2c) const;
};

}   // namespace VexaSim
