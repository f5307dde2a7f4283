#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// A gain and offset preset; it reads as five bytes (has-value, gain, offset) and is written as
// gain and offset in four bytes.
class VEXA_API ICameraSpecificOptionGainOffsetPreset : public ICameraSpecificOption
{
public:
    virtual bool HasValue() const = 0;
    virtual uint16_t GetGain() const = 0;
    virtual uint16_t GetOffset() const = 0;
};

}   // namespace VexaCore
