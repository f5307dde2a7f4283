#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/CameraSpecificOptionFX3UShort.h"

namespace VexaCore {

// The 16-bit option of the IMX455 camera whose firmware knows only 0 and 1: any value of 2 or
// more is sent as 1. Otherwise a CameraSpecificOptionFX3UShort.
class VEXA_API CameraSpecificOptionFX3UShort455 : public CameraSpecificOptionFX3UShort
{
public:
    using CameraSpecificOptionFX3UShort::CameraSpecificOptionFX3UShort;

protected:
    uint16_t ValueToSend(uint16_t value) const override { return value >= 2 ? 1 : value; }
};

}   // namespace VexaCore
