#pragma once

#include <array>
#include <cstdint>

#include "VexaExport.h"
#include "camera/options/CameraSpecificOptionsBase.h"
#include "camera/options/ICameraSpecificOptionFX3BoolListener.h"

namespace VexaCore {

class IExternalTriggerControl;

// The options of the E2V camera: custom gain 0 to 100, custom offset 0 to 4095, and the
// sensor's own analogue settings. Listed: the two versions, the three presets, custom gain and
// offset, the preset mode, sensor temperature, the four debug lines, then ADC select, gain
// ABC, CDS offsets, reset offset, DAC 0 to 7, override, wave period, voltage regulator,
// override wave enable and the external trigger. The construction writes reset offset 200 and
// CDS offsets 0x87AF.
//
// The external-trigger option drives the exposure thread: a write that turns it on arms the
// thread's trigger, one that turns it off disarms it (a write of the current value, or one that
// fails, does neither). The trigger control is borrowed from the camera, whose exposure thread
// outlives this table; the E2V wait policy reads ADC select while the facade may set it.
class VEXA_API CameraSpecificOptionsE2V : public CameraSpecificOptionsBase,
                                          public ICameraSpecificOptionFX3BoolListener
{
public:
    static constexpr uint16_t GainMaximum = 100;
    static constexpr uint16_t OffsetMaximum = 4095;
    static constexpr int NmrDACs = 8;
    static constexpr uint16_t ResetOffsetAtStart = 200;
    static constexpr uint16_t CDSOffsetsAtStart = 0x87AF;

    CameraSpecificOptionsE2V(IFX3Device* device, IExternalTriggerControl* trigger);

    void OnValueChanged(bool value) override;

private:
    IExternalTriggerControl* trigger_;
    // Made after the base's options, in this order.
    CameraSpecificOptionFX3UShort adcSelect_;
    CameraSpecificOptionFX3UShortRange gainABC_;
    CameraSpecificOptionFX3UShortRange cdsOffsets_;
    CameraSpecificOptionFX3UShortRange resetOffset_;
    std::array<CameraSpecificOptionFX3UShortRange, NmrDACs> dacs_;
    CameraSpecificOptionFX3Bool override_;
    CameraSpecificOptionFX3UShortRange wavePeriod_;
    CameraSpecificOptionFX3UShortRange voltageReg_;
    CameraSpecificOptionFX3UShortRange overrideWaveEn_;
    CameraSpecificOptionFX3Bool useExternalTrigger_;
};

}   // namespace VexaCore
