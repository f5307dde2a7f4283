/*
 * Packs the struct's fields into the byte layout the camera's start-up reads and copies them into
 * the simulated EEPROM, the identity apart from the information block.
 */
#include "sim/usb/SimBrivoEeprom.h"

#include "sim/usb/SimFx2I2C.h"

namespace VexaSim {

std::vector<uint8_t> SimBrivoEeprom::Block() const
{
    std::vector<uint8_t> bytes;
    // Low byte first: the default 0x0102 is stored as 0x02, 0x01.
    bytes.push_back(static_cast<uint8_t>(protocol & 0xFF));
    bytes.push_back(static_cast<uint8_t>(protocol >> 8));
    bytes.insert(bytes.end(), description.begin(), description.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), manufacturer.begin(), manufacturer.end());
    bytes.push_back(0);
    bytes.push_back(capabilities);
    bytes.push_back(static_cast<uint8_t>(width & 0xFF));
    bytes.push_back(static_cast<uint8_t>(width >> 8));
    bytes.push_back(static_cast<uint8_t>(height & 0xFF));
    bytes.push_back(static_cast<uint8_t>(height >> 8));
    for (int8_t value : {xPixelSize, yPixelSize, xBinMax, yBinMax, preCharge})
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

void SimBrivoEeprom::SeedInto(SimFx2I2C& i2c) const
{
    std::vector<uint8_t>& memory = i2c.Eeprom();
    // The identity skips byte 7: 0x00345678 puts 0x78 at 5, 0x56 at 6, 0x34 at 8 and 0x00 at 9.
    memory[5] = static_cast<uint8_t>(identity & 0xFF);
    memory[6] = static_cast<uint8_t>(identity >> 8);
    memory[8] = static_cast<uint8_t>(identity >> 16);
    memory[9] = static_cast<uint8_t>(identity >> 24);
    const std::vector<uint8_t> block = Block();
    // A block with long texts is cut at the end of the memory, which is never grown.
    for (size_t i = 0; i < block.size() && BlockAddress + i < memory.size(); ++i)
        memory[BlockAddress + i] = block[i];
}

}   // namespace VexaSim
