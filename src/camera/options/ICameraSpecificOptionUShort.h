#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// A 16-bit option; its block is the value in two bytes.
class VEXA_API ICameraSpecificOptionUShort : public ICameraSpecificOption
{
public:
    virtual uint16_t GetValue() const = 0;
};

}   // namespace VexaCore
