#pragma once

#include "VexaExport.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class ICameraIO;
class IGainControl;
class ISciCamDevice;

// Builds the gain control of a camera family.
class VEXA_API GainControlFactory
{
public:
    // CameraTypeSonySci a GainControlSonySci over the "CMD" channel, every other value a new
    // GainControlEmpty. The devices are borrowed; the caller owns the result, the null object
    // included.
    static IGainControl* Create(VexaCameraType type, ICameraIO* io, ISciCamDevice* channel);
};

}   // namespace VexaCore
