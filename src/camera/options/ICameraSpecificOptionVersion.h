#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// A read-only version number; it reads as six bytes (major, minor, patch).
class VEXA_API ICameraSpecificOptionVersion : public ICameraSpecificOption
{
public:
    virtual uint16_t GetMajor() const = 0;
    virtual uint16_t GetMinor() const = 0;
    virtual uint16_t GetPatch() const = 0;
};

}   // namespace VexaCore
