#pragma once

#include <cstdint>

namespace VexaCore {

// One register write of a sensor whose chips have 8-bit register addresses (IMX249, IMX304,
// IMX428). The bridge carries it as the frame 02 chip address 01 value.
struct ChipRegisterWrite
{
    uint8_t chip;
    uint8_t address;
    uint8_t value;

    friend constexpr bool operator==(const ChipRegisterWrite&, const ChipRegisterWrite&) = default;
};

// One register write of a sensor with 16-bit register addresses (IMX455). The bridge carries it
// as the frame 03 81 high low 01 value: the address is big-endian, unlike every other field
// that crosses the bridge.
struct WideRegisterWrite
{
    uint16_t address;
    uint8_t value;

    friend constexpr bool operator==(const WideRegisterWrite&, const WideRegisterWrite&) = default;
};

}   // namespace VexaCore
