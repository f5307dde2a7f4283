#include "device/fx3/FX3FPGARegisterSetupSonyIMX249.h"

#include "device/fx3/registers/RegisterListChecks.h"
#include "device/fx3/registers/SonyIMX249Registers.h"

namespace VexaCore {

namespace {

using namespace RegisterListChecks;
constexpr std::span<const ChipRegisterWrite> List = SonyIMX249Registers;

// The fixed shape of the list: whatever its values, the bridge firmware and the camera rely on
// these counts and end rows.
static_assert(List.size() == 101);
static_assert(List.front() == ChipRegisterWrite{0x02, 0x00, 0x00});
static_assert(List.back() == ChipRegisterWrite{0x08, 0x31, 0x10});
static_assert(CountChip(List, 0x02) == 61 && CountChip(List, 0x04) == 12 &&
              CountChip(List, 0x05) == 12 && CountChip(List, 0x07) == 6 &&
              CountChip(List, 0x08) == 10);

}   // namespace

std::span<const ChipRegisterWrite> FX3FPGARegisterSetupSonyIMX249::Frames()
{
    return List;
}

void FX3FPGARegisterSetupSonyIMX249::WriteSequence()
{
    Write(List);
}

}   // namespace VexaCore
