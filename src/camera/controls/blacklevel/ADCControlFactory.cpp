/*
 * Chooses the front end with one comparison on the camera type, so a type that does not match gets
 * the inert standard control rather than null.
 */
#include "camera/controls/blacklevel/ADCControlFactory.h"

#include "camera/controls/blacklevel/ADCControlBrivo.h"
#include "camera/controls/blacklevel/ADCControlStandard.h"

namespace VexaCore {

IADCControl* ADCControlFactory::Create(VexaCameraType type, ICameraIO* io, IEEPDevice* eeprom,
                                       IParDevice* par, IKvDevice* registers, IFX2Device* pins,
                                       IPreviewControl* preview, IBlackLevelControl* blackLevel,
                                       IExposureSettings* settings)
{
    if (type == VexaCameraType::CameraTypeBrivo)
        return new ADCControlBrivo(io, eeprom, par, registers, pins, preview, blackLevel, settings);
    // The device pointers are neither kept nor deleted on this path.
    return new ADCControlStandard();
}

}   // namespace VexaCore
