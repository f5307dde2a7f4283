#pragma once

#include <cstdint>
#include <span>

#include "VexaExport.h"
#include "device/fx3/FX3FPGARegisterSetupBase.h"

namespace VexaCore {

class ICameraSpecificOptionsSonyIMX455;

// The IMX455 camera's register set-up: 100 frames with 16-bit register addresses. The last
// block writes the analogue gain registers 0x03A4 to 0x03A6 according to the camera's custom
// gain, which is read once per Setup, when that block is reached. Before every power-down
// attempt it writes value 0x904 = 1.
//
// Borrows the option set (the camera owns it); a null option set counts as a custom gain of 0.
class VEXA_API FX3FPGARegisterSetupSonyIMX455 : public FX3FPGARegisterSetupBase
{
public:
    // A custom gain above this selects the high-gain setting.
    static constexpr uint16_t HighGainAbove = 3579;
    static constexpr uint8_t LowGainSetting = 0x11;
    static constexpr uint8_t HighGainSetting = 0x2C;
    static constexpr uint16_t PowerDownValue = 0x904;

    explicit FX3FPGARegisterSetupSonyIMX455(ICameraSpecificOptionsSonyIMX455* options)
        : options_(options)
    {}
    FX3FPGARegisterSetupSonyIMX455(const FX3FPGARegisterSetupSonyIMX455&) = default;
    FX3FPGARegisterSetupSonyIMX455& operator=(const FX3FPGARegisterSetupSonyIMX455&) = default;

    void BeforePowerDown(IFX3Device* device) override;

    // The writes Setup sends when the custom gain reads customGain, in order.
    static std::span<const WideRegisterWrite> Frames(uint16_t customGain);

protected:
    void WriteSequence() override;

private:
    ICameraSpecificOptionsSonyIMX455* options_;
};

}   // namespace VexaCore
