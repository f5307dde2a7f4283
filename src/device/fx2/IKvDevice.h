#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The 16-bit register write of the Brivo family: a 4-bit register and a 12-bit value over SPI.
class VEXA_API IKvDevice
{
public:
    virtual ~IKvDevice() = default;

    virtual bool SPIWrite(int reg, int value) = 0;
};

} // namespace VexaCore
