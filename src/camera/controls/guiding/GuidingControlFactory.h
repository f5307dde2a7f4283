#pragma once

#include "VexaExport.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class IBrivoConfig;
class ICameraIO;
class ICommandDevice;
class IGuidingControl;
class IKvDevice;
class ISciCamDevice;

// Builds the guide port of an FX2 camera family.
class VEXA_API GuidingControlFactory
{
public:
    // Without a port a new GuidingControlEmpty; CameraTypeBrivo a GuidingControlBrivo over the
    // register device and the configuration; CameraTypeSonySci a GuidingControlSonySci over the
    // "CMD" channel; every other value a GuidingControlStandard over the command device. The
    // devices are borrowed; the caller owns the result, the null object included.
    static IGuidingControl* Create(VexaCameraType type, bool hasPort, ICameraIO* io,
                                   ISciCamDevice* channel, ICommandDevice* commands,
                                   IKvDevice* registers, IBrivoConfig* config);
};

}   // namespace VexaCore
