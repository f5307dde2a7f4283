#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraSonyIMXBase.h"

namespace VexaCore {

// The IMX428 cameras (3208 x 2200, 4.5 µm): 0xDFC2, and the partner variant 0xDFCC.
// Its parts are made before the Sony base (see SonyIMXParts) over fx3, or over a new FX3Device
// when fx3 is null; the camera owns them all.
class VEXA_API VexaCameraSonyIMX428 : public VexaCameraSonyIMXBase
{
public:
    static constexpr int SensorWidth = 3208;
    static constexpr int SensorHeight = 2200;

    VexaCameraSonyIMX428(void* handle, ILibUSBDevice* device, IFX3Device* fx3, bool coolingOff,
                         bool variant);
    ~VexaCameraSonyIMX428() override;

private:
    VexaCameraSonyIMX428(void* handle, ILibUSBDevice* device, const SonyIMXParts& parts,
                         bool coolingOff, bool variant);
    static SonyIMXParts MakeParts(ILibUSBDevice* device, IFX3Device* fx3);
};

}   // namespace VexaCore
