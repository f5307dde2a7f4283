#pragma once

#include <span>

#include "VexaExport.h"
#include "device/fx3/FX3FPGARegisterSetupBase.h"

namespace VexaCore {

// The IMX428 cameras' register set-up: 216 frames for the standard camera, 233 for the EC
// camera (the same list with ten other values, one register left out and 18 writes appended),
// each an 8-bit register on one of the sensor's chips. No power-down hook.
class VEXA_API FX3FPGARegisterSetupSonyIMX428 : public FX3FPGARegisterSetupBase
{
public:
    explicit FX3FPGARegisterSetupSonyIMX428(bool ec) : ec_(ec) {}
    FX3FPGARegisterSetupSonyIMX428(const FX3FPGARegisterSetupSonyIMX428&) = default;
    FX3FPGARegisterSetupSonyIMX428& operator=(const FX3FPGARegisterSetupSonyIMX428&) = default;

    bool IsEC() const { return ec_; }

    // The writes Setup sends for the standard (ec false) or the EC camera, in order.
    static std::span<const ChipRegisterWrite> Frames(bool ec);

protected:
    void WriteSequence() override;

private:
    bool ec_;
};

}   // namespace VexaCore
