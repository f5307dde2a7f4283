#pragma once

#include "VexaExport.h"
#include "camera/fx3/VexaCameraSonyIMXBase.h"

namespace VexaCore {

// The IMX249 cameras (1920 x 1200, 5.86 µm): 0xDFC4, and the half-size variant 0xDFCB, whose
// details report 960 x 600 while its thread reads the whole sensor, whose options are
// restricted and whose cooler starts at a set point of -0.10 °C.
// Its parts are made before the Sony base (see SonyIMXParts) over fx3, or over a new FX3Device
// when fx3 is null; the camera owns them all.
class VEXA_API VexaCameraSonyIMX249 : public VexaCameraSonyIMXBase
{
public:
    static constexpr int SensorWidth = 1920;
    static constexpr int SensorHeight = 1200;

    VexaCameraSonyIMX249(void* handle, ILibUSBDevice* device, IFX3Device* fx3, bool coolingOff,
                         bool variant);
    ~VexaCameraSonyIMX249() override;

private:
    VexaCameraSonyIMX249(void* handle, ILibUSBDevice* device, const SonyIMXParts& parts,
                         bool coolingOff, bool variant);
    static SonyIMXParts MakeParts(ILibUSBDevice* device, IFX3Device* fx3, bool variant);
};

}   // namespace VexaCore
