#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/CameraSpecificOptionsBase.h"
#include "device/fx3/ICameraSpecificOptionsSonyIMX455.h"

namespace VexaCore {

// The options of the IMX455 camera: custom gain 0 to the camera's maximum gain, custom offset
// 0 to 4095. Listed: the two versions; unless restricted, custom gain and offset, the three
// presets and the preset mode; then exposure speed (whose firmware knows 0 and 1 only), the
// four debug lines, and the window heater when the camera has one. The construction then sets
// the debug lines and normalises the exposure speed (see
// CameraSpecificOptionsBase::FinishSonyIMXSetUp).
//
// The register set-up of the camera's FPGA reads the custom gain through
// ICameraSpecificOptionsSonyIMX455, on its own thread, while the facade may set it.
class VEXA_API CameraSpecificOptionsSonyIMX455 : public CameraSpecificOptionsBase,
                                                 public ICameraSpecificOptionsSonyIMX455
{
public:
    static constexpr uint16_t OffsetMaximum = 4095;

    CameraSpecificOptionsSonyIMX455(IFX3Device* device, uint16_t maximumGain, bool restricted);

    uint16_t CustomGainValue() override;
};

}   // namespace VexaCore
