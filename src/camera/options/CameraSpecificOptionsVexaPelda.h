#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/CameraSpecificOptionsBase.h"

namespace VexaCore {

// The options of the Pelda camera: custom gain 0 to 60, custom offset 0 to 511. Listed: the
// two versions, the three presets, custom gain and offset, the preset mode, even illumination,
// pad data, power saving during long exposures and the four debug lines; the second model
// (product ID 0xDFC3) adds exposure speed and bit-send mode. Nothing is written at
// construction.
class VEXA_API CameraSpecificOptionsVexaPelda : public CameraSpecificOptionsBase
{
public:
    static constexpr uint16_t GainMaximum = 60;
    static constexpr uint16_t OffsetMaximum = 511;
    static constexpr uint16_t SecondModelProductID = 0xDFC3;

    CameraSpecificOptionsVexaPelda(IFX3Device* device, bool secondModel);
};

}   // namespace VexaCore
