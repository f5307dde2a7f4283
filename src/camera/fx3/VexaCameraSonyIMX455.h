#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraSonyIMXBase.h"

namespace VexaCore {

// The IMX455 camera (0xDFC8, 9568 x 6380, 3.76 µm): its register set-up reads the option set's
// custom gain and runs inside every power-up (the thread powers the sensor for each exposure).
// The name carries no series word, which would add a fixed extra wait to every exposure.
// Its parts are made before the Sony base (see SonyIMXParts) over fx3, or over a new FX3Device
// when fx3 is null; the camera owns them all.
class VEXA_API VexaCameraSonyIMX455 : public VexaCameraSonyIMXBase
{
public:
    static constexpr int SensorWidth = 9568;
    static constexpr int SensorHeight = 6380;

    VexaCameraSonyIMX455(void* handle, ILibUSBDevice* device, IFX3Device* fx3, bool coolingOff);
    ~VexaCameraSonyIMX455() override;

private:
    VexaCameraSonyIMX455(void* handle, ILibUSBDevice* device, const SonyIMXParts& parts,
                         bool coolingOff);
    static SonyIMXParts MakeParts(ILibUSBDevice* device, IFX3Device* fx3);
};

}   // namespace VexaCore
