#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/fx3/registers/RegisterListChecks.h"
#include "device/fx3/registers/SonyIMX428Registers.h"

namespace VexaCore {

namespace {

using namespace RegisterListChecks;

constexpr size_t ECListLength = SonyIMX428Registers.size() - 1 + SonyIMX428ECAppended.size();

// The EC list, built from the standard list at compile time so that the two cannot drift apart.
constexpr std::array<ChipRegisterWrite, ECListLength> MakeECList()
{
    std::array<ChipRegisterWrite, ECListLength> list{};
    size_t n = 0;
    for (ChipRegisterWrite write : SonyIMX428Registers) {
        if (write.chip == SonyIMX428ECOmitted.chip && write.address == SonyIMX428ECOmitted.address)
            continue;
        for (const ChipRegisterWrite& change : SonyIMX428ECChanges)
            if (change.chip == write.chip && change.address == write.address)
                write.value = change.value;
        list[n++] = write;
    }
    for (const ChipRegisterWrite& write : SonyIMX428ECAppended)
        list[n++] = write;
    return list;
}

constexpr std::span<const ChipRegisterWrite> Standard = SonyIMX428Registers;
constexpr std::array<ChipRegisterWrite, ECListLength> ECList = MakeECList();

constexpr uint8_t StandardChips[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x10,
                                     0x11, 0x12, 0x13, 0x14, 0x16, 0x17, 0x18, 0x19};
constexpr uint8_t ECChips[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0B, 0x10,
                               0x11, 0x12, 0x13, 0x14, 0x16, 0x17, 0x18, 0x19};

constexpr bool EveryChangeHitsOneWrite()
{
    for (const ChipRegisterWrite& change : SonyIMX428ECChanges)
        if (CountRegister(Standard, change.chip, change.address) != 1)
            return false;
    return CountRegister(Standard, SonyIMX428ECOmitted.chip, SonyIMX428ECOmitted.address) == 1;
}

// The fixed shape of both lists: whatever their values, the bridge firmware and the camera
// rely on these counts, chips and end rows. The camera's register check reads back the first
// 214 distinct registers of the standard list.
static_assert(Standard.size() == 216 && ECList.size() == 233);
static_assert(Standard.front() == ChipRegisterWrite{0x02, 0x05, 0x55});
static_assert(Standard[3] == ChipRegisterWrite{0x02, 0xE5, 0x0C});
static_assert(Standard.back() == ChipRegisterWrite{0x07, 0xC1, 0x00});
static_assert(ECList.front() == ChipRegisterWrite{0x02, 0x05, 0x55});
static_assert(ECList.back() == ChipRegisterWrite{0x0B, 0x41, 0x01});
static_assert(UsesExactlyChips(Standard, StandardChips));
static_assert(UsesExactlyChips(ECList, ECChips));
static_assert(EveryChangeHitsOneWrite());
static_assert(CountDistinctRegisters(Standard) >= 214);

}   // namespace

std::span<const ChipRegisterWrite> FX3FPGARegisterSetupSonyIMX428::Frames(bool ec)
{
    if (ec)
        return ECList;
    return Standard;
}

void FX3FPGARegisterSetupSonyIMX428::WriteSequence()
{
    Write(Frames(ec_));
}

}   // namespace VexaCore
