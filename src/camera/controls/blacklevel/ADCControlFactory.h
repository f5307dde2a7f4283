#pragma once

#include "VexaExport.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class IADCControl;
class IBlackLevelControl;
class ICameraIO;
class IEEPDevice;
class IExposureSettings;
class IFX2Device;
class IKvDevice;
class IParDevice;
class IPreviewControl;

// Builds the analogue front end of a camera family.
class VEXA_API ADCControlFactory
{
public:
    // CameraTypeBrivo an ADCControlBrivo over the given parts (borrowed, see there); every other
    // value a new ADCControlStandard, which uses none of them. The caller owns the result.
    static IADCControl* Create(VexaCameraType type, ICameraIO* io, IEEPDevice* eeprom,
                               IParDevice* par, IKvDevice* registers, IFX2Device* pins,
                               IPreviewControl* preview, IBlackLevelControl* blackLevel,
                               IExposureSettings* settings);
};

}   // namespace VexaCore
