#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/CameraSpecificOptionsBase.h"

namespace VexaCore {

// The options of the IMX249, IMX304, IMX428 and IMX428 EC cameras: custom gain 0 to the
// camera's maximum gain, custom offset 0 to 4095. Listed: the two versions; unless restricted
// (the IMX249 variant), custom gain and offset, pad data, the three presets and the preset
// mode; then exposure speed, bit-send mode, sensor temperature, the four debug lines, the
// A3V3 supply mode and exposure delays; and the window heater when the camera has one. The
// construction then sets the debug lines and normalises the exposure speed (see
// CameraSpecificOptionsBase::FinishSonyIMXSetUp).
class VEXA_API CameraSpecificOptionsSonyIMX428 : public CameraSpecificOptionsBase
{
public:
    static constexpr uint16_t OffsetMaximum = 4095;

    CameraSpecificOptionsSonyIMX428(IFX3Device* device, uint16_t maximumGain, bool restricted);
};

}   // namespace VexaCore
