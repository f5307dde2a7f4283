#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFX3Device;

// Loads a sensor's register set through the FX3 bridge once the sensor supply is on. The camera
// owns its set-up; the power-up object borrows it. Never deleted through this interface.
class VEXA_API IFX3FPGARegisterSetup
{
public:
    // Keeps device for later calls and writes the register sequence through it. The results of
    // the writes are not examined: a failing write does not stop the sequence.
    virtual void Setup(IFX3Device* device) = 0;
    // Runs at the start of every power-down attempt.
    virtual void BeforePowerDown(IFX3Device* device) = 0;

protected:
    ~IFX3FPGARegisterSetup() = default;
};

}   // namespace VexaCore
