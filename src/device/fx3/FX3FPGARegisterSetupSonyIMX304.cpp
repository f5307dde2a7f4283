#include "device/fx3/FX3FPGARegisterSetupSonyIMX304.h"

#include "device/fx3/registers/RegisterListChecks.h"
#include "device/fx3/registers/SonyIMX304Registers.h"

namespace VexaCore {

namespace {

using namespace RegisterListChecks;
constexpr std::span<const ChipRegisterWrite> List = SonyIMX304Registers;

// The fixed shape of the list: whatever its values, the bridge firmware and the camera rely on
// these counts and end rows.
static_assert(List.size() == 88);
static_assert(List.front() == ChipRegisterWrite{0x02, 0x01, 0xD0});
static_assert(List.back() == ChipRegisterWrite{0x05, 0x17, 0x00});
static_assert(CountChip(List, 0x02) == 51 && CountChip(List, 0x03) == 2 &&
              CountChip(List, 0x04) == 5 && CountChip(List, 0x05) == 10 &&
              CountChip(List, 0x07) == 2 && CountChip(List, 0x0F) == 8 &&
              CountChip(List, 0x12) == 10);

}   // namespace

std::span<const ChipRegisterWrite> FX3FPGARegisterSetupSonyIMX304::Frames()
{
    return List;
}

void FX3FPGARegisterSetupSonyIMX304::WriteSequence()
{
    Write(List);
}

}   // namespace VexaCore
