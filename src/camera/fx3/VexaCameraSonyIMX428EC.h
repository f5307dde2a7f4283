#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraSonyIMXBase.h"

namespace VexaCore {

// The IMX428 EC camera (0xDFC7, 3208 x 2200, 4.5 µm): the IMX428 parts with the EC set-up and
// bitstream. Its images carry no checksum: the thread's stamp is switched off.
// Its parts are made before the Sony base (see SonyIMXParts) over fx3, or over a new FX3Device
// when fx3 is null; the camera owns them all.
class VEXA_API VexaCameraSonyIMX428EC : public VexaCameraSonyIMXBase
{
public:
    static constexpr int SensorWidth = 3208;
    static constexpr int SensorHeight = 2200;

    VexaCameraSonyIMX428EC(void* handle, ILibUSBDevice* device, IFX3Device* fx3, bool coolingOff);
    ~VexaCameraSonyIMX428EC() override;

private:
    VexaCameraSonyIMX428EC(void* handle, ILibUSBDevice* device, const SonyIMXParts& parts,
                           bool coolingOff);
    static SonyIMXParts MakeParts(ILibUSBDevice* device, IFX3Device* fx3);
};

}   // namespace VexaCore
