#pragma once

#include "VexaExport.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class IADCControl;
class IBlackLevelControl;
class IBrivoConfig;
class ICommandDevice;
class IExposureControl;
class IFX2Device;
class IGuidingControl;
class IKvDevice;
class IManagableVexaCameraControl;
class IParDevice;
class ISPIDevice;
class ISciCamDevice;
class IVexaCameraDetails;

// Builds the exposure control of a camera family, its buffers in named shared memory: Zelk,
// Brivo, SciCam and SonySci get their own class, every other type the standard one. Each
// control takes the devices its family uses; the rest are ignored. The caller owns the result;
// the parts stay borrowed from the camera. The control gets no camera I/O lock (the caller may
// give one with SetCameraIO).
class VEXA_API ExposureControlFactory
{
public:
    static IExposureControl* Create(VexaCameraType type, IManagableVexaCameraControl* control,
                                    IVexaCameraDetails* details, IKvDevice* kv,
                                    IBrivoConfig* config, ISciCamDevice* sci, ISPIDevice* spi,
                                    ICommandDevice* commands, IFX2Device* fx2, IParDevice* par,
                                    IADCControl* adc, IBlackLevelControl* blackLevel,
                                    IGuidingControl* guiding);
};

}   // namespace VexaCore
