#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraSonyIMXBase.h"

namespace VexaCore {

// The IMX304 cameras (4096 x 3000, 3.45 µm): 0xDFC5, and the partner variant 0xDFC9.
// Its parts are made before the Sony base (see SonyIMXParts) over fx3, or over a new FX3Device
// when fx3 is null; the camera owns them all.
class VEXA_API VexaCameraSonyIMX304 : public VexaCameraSonyIMXBase
{
public:
    static constexpr int SensorWidth = 4096;
    static constexpr int SensorHeight = 3000;

    VexaCameraSonyIMX304(void* handle, ILibUSBDevice* device, IFX3Device* fx3, bool coolingOff,
                         bool variant);
    ~VexaCameraSonyIMX304() override;

private:
    VexaCameraSonyIMX304(void* handle, ILibUSBDevice* device, const SonyIMXParts& parts,
                         bool coolingOff, bool variant);
    static SonyIMXParts MakeParts(ILibUSBDevice* device, IFX3Device* fx3);
};

}   // namespace VexaCore
