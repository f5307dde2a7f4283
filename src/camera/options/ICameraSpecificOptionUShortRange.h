#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// A 16-bit option limited to [minimum, maximum]; it reads as six bytes (minimum, maximum,
// value) and is written as the value in two bytes.
class VEXA_API ICameraSpecificOptionUShortRange : public ICameraSpecificOption
{
public:
    virtual uint16_t GetMin() const = 0;
    virtual uint16_t GetMax() const = 0;
    virtual uint16_t GetValue() const = 0;
};

}   // namespace VexaCore
