#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device/fx3/registers/SensorRegisterWrite.h"

// Compile-time checks of register lists, so that a list that loses a fixed row or changes its
// shape does not build. Used by the set-ups' source files only.
namespace VexaCore::RegisterListChecks {

constexpr int CountChip(std::span<const ChipRegisterWrite> list, uint8_t chip)
{
    int n = 0;
    for (const ChipRegisterWrite& write : list)
        n += write.chip == chip ? 1 : 0;
    return n;
}

constexpr int CountRegister(std::span<const ChipRegisterWrite> list, uint8_t chip, uint8_t address)
{
    int n = 0;
    for (const ChipRegisterWrite& write : list)
        n += write.chip == chip && write.address == address ? 1 : 0;
    return n;
}

// True when every write goes to a chip in chips and every chip in chips is written.
constexpr bool UsesExactlyChips(std::span<const ChipRegisterWrite> list,
                                std::span<const uint8_t> chips)
{
    for (const ChipRegisterWrite& write : list) {
        bool known = false;
        for (uint8_t chip : chips)
            known = known || write.chip == chip;
        if (!known)
            return false;
    }
    for (uint8_t chip : chips)
        if (CountChip(list, chip) == 0)
            return false;
    return true;
}

// The same for the high bytes of 16-bit register addresses.
constexpr bool UsesExactlyHighBytes(std::span<const WideRegisterWrite> list,
                                    std::span<const uint8_t> highBytes)
{
    for (const WideRegisterWrite& write : list) {
        bool known = false;
        for (uint8_t high : highBytes)
            known = known || write.address >> 8 == high;
        if (!known)
            return false;
    }
    for (uint8_t high : highBytes) {
        bool used = false;
        for (const WideRegisterWrite& write : list)
            used = used || write.address >> 8 == high;
        if (!used)
            return false;
    }
    return true;
}

constexpr int CountDistinctRegisters(std::span<const ChipRegisterWrite> list)
{
    int n = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j)
            seen = seen || (list[j].chip == list[i].chip && list[j].address == list[i].address);
        n += seen ? 0 : 1;
    }
    return n;
}

}   // namespace VexaCore::RegisterListChecks
