#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Switches an FX3 camera's sensor supply on and off through the bridge firmware. The camera
// owns the object; the FPGA configuration and the exposure thread borrow it. Never deleted
// through this interface.
class VEXA_API IFX3FPGAPowerUp
{
public:
    // True once the bridge reports the supply good; false after ten failed attempts.
    virtual bool PowerUp() = 0;
    // True once the bridge reports the supply off; false after ten failed attempts.
    virtual bool PowerDown() = 0;
    // Whether the supply was already on when the object was made.
    virtual bool WasPoweredUp() = 0;
    // True when the register set-up runs inside every power-up attempt, before the supply is
    // checked; the FPGA configuration then leaves the power-up to the exposure thread.
    virtual bool SetupFirst() = 0;

protected:
    ~IFX3FPGAPowerUp() = default;
};

}   // namespace VexaCore
