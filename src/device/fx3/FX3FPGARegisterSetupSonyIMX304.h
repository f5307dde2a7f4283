#pragma once

#include <span>

#include "VexaExport.h"
#include "device/fx3/FX3FPGARegisterSetupBase.h"

namespace VexaCore {

// The IMX304 camera's register set-up: 88 frames, each an 8-bit register on one of the sensor's
// chips, sent in order after the supply reads good. No power-down hook.
class VEXA_API FX3FPGARegisterSetupSonyIMX304 : public FX3FPGARegisterSetupBase
{
public:
    FX3FPGARegisterSetupSonyIMX304() = default;
    FX3FPGARegisterSetupSonyIMX304(const FX3FPGARegisterSetupSonyIMX304&) = default;
    FX3FPGARegisterSetupSonyIMX304& operator=(const FX3FPGARegisterSetupSonyIMX304&) = default;

    // The writes Setup sends, in order.
    static std::span<const ChipRegisterWrite> Frames();

protected:
    void WriteSequence() override;
};

}   // namespace VexaCore
