/*
 * Fixes the numbers that option tables compare with a host's request. Since a lookup stops at the
 * first match, two options in one table must not share a number, and changing a number sends
 * existing hosts to another option or to none. Ids are not the bridge's value codes: exposure
 * speed is id 14 but code 0x512.
 */
#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The ids by which a host names a camera-specific option. Ids 7 to 11 are defined but no FX3
// camera offers them; a remote camera passes every id to its service unchanged.
class VEXA_API CameraSpecificOptionsIDs
{
public:
    // Numeric order isn't listing order: the E2V table lists the presets, 2 to 4, before this one.
    static constexpr uint16_t GOPresetMode = 1;
    static constexpr uint16_t GOPresetLow = 2;
    static constexpr uint16_t GOPresetMed = 3;
    static constexpr uint16_t GOPresetHigh = 4;
    static constexpr uint16_t GOCustomGain = 5;
    static constexpr uint16_t GOCustomOffset = 6;
    static constexpr uint16_t GOPresetClear = 7;
    static constexpr uint16_t DigitalGain = 8;
    static constexpr uint16_t OBCorrection = 9;
    static constexpr uint16_t PowerSaveModeIdle = 10;
    static constexpr uint16_t PowerSaveModeExposure = 11;
    static constexpr uint16_t EvenIllumination = 12;
    static constexpr uint16_t PadData = 13;
    static constexpr uint16_t ExposureSpeed = 14;
    static constexpr uint16_t BitSendMode = 15;
    static constexpr uint16_t PowerSaveDuringLongExposure = 16;
    // Listed only when the camera's heater flag reads true, so hosts should ask before using it.
    static constexpr uint16_t WindowHeater = 17;
    static constexpr uint16_t UseExternalTrigger = 18;
    static constexpr uint16_t SensorTemp = 50;
    static constexpr uint16_t SonyIMXA3V3SupplyMode = 61;
    static constexpr uint16_t SonyIMXA3V3StartExposureDelay = 62;
    static constexpr uint16_t SonyIMXA3V3EndExposureDelay = 63;
    static constexpr uint16_t E2VOverride = 80;
    static constexpr uint16_t E2VWavePeriod = 81;
    static constexpr uint16_t E2VVoltageReg = 82;
    static constexpr uint16_t E2VOverrideWaveEn = 83;
    // DAC ids run without gaps beside value codes 0xA00 to 0xA07: DAC 3 is id 87 and code 0xA03.
    static constexpr uint16_t E2VDAC0 = 84;
    static constexpr uint16_t E2VDAC1 = 85;
    static constexpr uint16_t E2VDAC2 = 86;
    static constexpr uint16_t E2VDAC3 = 87;
    static constexpr uint16_t E2VDAC4 = 88;
    static constexpr uint16_t E2VDAC5 = 89;
    static constexpr uint16_t E2VDAC6 = 90;
    static constexpr uint16_t E2VDAC7 = 91;
    static constexpr uint16_t E2VADCSelect = 92;
    static constexpr uint16_t E2VGainABC = 93;
    static constexpr uint16_t E2VCDSOffsets = 94;
    static constexpr uint16_t E2VResetOffset = 95;
    static constexpr uint16_t DebugIOLine0 = 100;
    static constexpr uint16_t DebugIOLine1 = 101;
    static constexpr uint16_t DebugIOLine2 = 102;
    static constexpr uint16_t DebugIOLine3 = 103;
    static constexpr uint16_t FX3Version = 200;
    static constexpr uint16_t FPGAVersion = 201;
};

}   // namespace VexaCore
