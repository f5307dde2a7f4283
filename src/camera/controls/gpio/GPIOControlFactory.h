#pragma once

#include "VexaExport.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class ICameraIO;
class ICommandDevice;
class IGPIOControl;
class ISciCamDevice;

// Builds the I/O lines of an FX2 camera family.
class VEXA_API GPIOControlFactory
{
public:
    // Without GPIO a new GPIOControlEmpty; CameraTypeSonySci a GPIOControlSonySci over the
    // "CMD" channel; every other value a GPIOControlStandard over the command device. The
    // devices are borrowed; the caller owns the result, the null object included.
    static IGPIOControl* Create(VexaCameraType type, ICameraIO* io, bool hasGPIO,
                                ISciCamDevice* channel, ICommandDevice* commands);
};

}   // namespace VexaCore
