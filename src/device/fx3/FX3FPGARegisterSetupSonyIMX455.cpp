#include "device/fx3/FX3FPGARegisterSetupSonyIMX455.h"

#include <array>
#include <cstddef>

#include "device/fx3/ICameraSpecificOptionsSonyIMX455.h"
#include "device/fx3/IFX3Device.h"
#include "device/fx3/registers/RegisterListChecks.h"
#include "device/fx3/registers/SonyIMX455Registers.h"

namespace VexaCore {

namespace {

using namespace RegisterListChecks;
using IMX455 = FX3FPGARegisterSetupSonyIMX455;
using List = std::array<WideRegisterWrite, SonyIMX455Registers.size()>;

// The last block: 0x03A2 and 0x03A3, the three gain registers, then four closing writes. The
// gain is read after the first two.
constexpr size_t LastBlockLength = 9;
constexpr size_t GainReadAt = SonyIMX455Registers.size() - LastBlockLength + 2;
constexpr size_t GainWrites = 3;

constexpr List WithGain(uint8_t setting)
{
    List list = SonyIMX455Registers;
    for (size_t i = GainReadAt; i < GainReadAt + GainWrites; ++i)
        list[i].value = setting;
    return list;
}

constexpr List LowGain = WithGain(IMX455::LowGainSetting);
constexpr List HighGain = WithGain(IMX455::HighGainSetting);

constexpr std::array<WideRegisterWrite, LastBlockLength> LastBlock = {{
    {0x03A2, 0x07},
    {0x03A3, 0x11},
    {0x03A4, IMX455::LowGainSetting},
    {0x03A5, IMX455::LowGainSetting},
    {0x03A6, IMX455::LowGainSetting},
    {0x003E, 0x00},
    {0x0113, 0x00},
    {0x011A, 0x20},
    {0x0005, 0x01},
}};

constexpr bool EndsWithLastBlock()
{
    for (size_t i = 0; i < LastBlockLength; ++i)
        if (!(SonyIMX455Registers[SonyIMX455Registers.size() - LastBlockLength + i] ==
              LastBlock[i]))
            return false;
    return true;
}

// The gain registers also take the low-gain setting earlier in the list.
constexpr bool SetsGainEarly()
{
    for (uint16_t address : {0x03A4, 0x03A5, 0x03A6}) {
        bool found = false;
        for (size_t i = 0; i < SonyIMX455Registers.size() - LastBlockLength; ++i)
            found = found ||
                SonyIMX455Registers[i] == WideRegisterWrite{address, IMX455::LowGainSetting};
        if (!found)
            return false;
    }
    return true;
}

constexpr uint8_t HighBytes[] = {0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0A};

// The fixed shape of the list: whatever its values, the bridge firmware and the camera rely on
// these counts, address ranges and rows.
static_assert(SonyIMX455Registers.size() == 100);
static_assert(SonyIMX455Registers.front() == WideRegisterWrite{0x0120, 0xBC});
static_assert(EndsWithLastBlock());
static_assert(SetsGainEarly());
static_assert(UsesExactlyHighBytes(SonyIMX455Registers, HighBytes));

}   // namespace

std::span<const WideRegisterWrite> FX3FPGARegisterSetupSonyIMX455::Frames(uint16_t customGain)
{
    if (customGain > HighGainAbove)
        return HighGain;
    return LowGain;
}

void FX3FPGARegisterSetupSonyIMX455::WriteSequence()
{
    Write(Frames(0).first(GainReadAt));
    const uint16_t gain = options_ != nullptr ? options_->CustomGainValue() : 0;
    Write(Frames(gain).subspan(GainReadAt));
}

void FX3FPGARegisterSetupSonyIMX455::BeforePowerDown(IFX3Device* device)
{
    if (device != nullptr)
        device->SendCommand(PowerDownValue, 1);
}

}   // namespace VexaCore
