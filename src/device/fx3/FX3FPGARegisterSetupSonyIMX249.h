#pragma once

#include <span>

#include "VexaExport.h"
#include "device/fx3/FX3FPGARegisterSetupBase.h"

namespace VexaCore {

// The IMX249 camera's register set-up: 101 frames, each an 8-bit register on one of the sensor's
// chips, sent in order after the supply reads good. No power-down hook.
class VEXA_API FX3FPGARegisterSetupSonyIMX249 : public FX3FPGARegisterSetupBase
{
public:
    FX3FPGARegisterSetupSonyIMX249() = default;
    FX3FPGARegisterSetupSonyIMX249(const FX3FPGARegisterSetupSonyIMX249&) = default;
    FX3FPGARegisterSetupSonyIMX249& operator=(const FX3FPGARegisterSetupSonyIMX249&) = default;

    // The writes Setup sends, in order.
    static std::span<const ChipRegisterWrite> Frames();

protected:
    void WriteSequence() override;
};

}   // namespace VexaCore
