#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// A debug line of the camera's firmware: written as a 16-bit value (what the line shows),
// read as three bytes (the last value set, then the line's level, 1 or 0).
class VEXA_API ICameraSpecificOptionDebugIOLine : public ICameraSpecificOption
{
public:
    // SetDataFrom without the block: the same result.
    virtual int SetValue(uint16_t value) = 0;
};

}   // namespace VexaCore
