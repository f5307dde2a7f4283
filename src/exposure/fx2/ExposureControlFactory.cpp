/*
 * Maps a camera type to its exposure control class and passes on the subset of devices that class
 * takes. SciCam and SonySci share one class and differ in a single flag, and a type without a case
 * of its own gets the standard control, so no type yields null. Each call allocates a new object.
 */
#include "exposure/fx2/ExposureControlFactory.h"

#include "exposure/fx2/ExposureControlBrivo.h"
#include "exposure/fx2/ExposureControlSonySci.h"
#include "exposure/fx2/ExposureControlStandard.h"
#include "exposure/fx2/ExposureControlZelk.h"

namespace VexaCore {

namespace {
// Handed to every control created below, so all families keep their image buffers in the same kind
// of memory.
constexpr bool UseMapping = true;
}   // namespace

IExposureControl*
ExposureControlFactory::Create(VexaCameraType type, IManagableVexaCameraControl* control,
                               IVexaCameraDetails* details, IKvDevice* kv, IBrivoConfig* config,
                               ISciCamDevice* sci, ISPIDevice* spi, ICommandDevice* commands,
                               IFX2Device* fx2, IParDevice* par, IADCControl* adc,
                               IBlackLevelControl* blackLevel, IGuidingControl* guiding)
{
    switch (type) {
        case VexaCameraType::CameraTypeZelk:
            return new ExposureControlZelk(details, control, commands, fx2, par, guiding,
                                           UseMapping);
        case VexaCameraType::CameraTypeBrivo:
            return new ExposureControlBrivo(details, control, kv, config, fx2, commands, par, adc,
                                            blackLevel, guiding, UseMapping);
        // The flag before guiding is the only difference from the SonySci case: true keeps the
        // base class's trigger handling and bus drain, false switches to the SPI trigger messages.
        case VexaCameraType::CameraTypeSciCam:
            return new ExposureControlSonySci(details, control, sci, spi, fx2, commands, par, true,
                                              guiding, UseMapping);
        case VexaCameraType::CameraTypeSonySci:
            return new ExposureControlSonySci(details, control, sci, spi, fx2, commands, par, false,
                                              guiding, UseMapping);
        default:
            return new ExposureControlStandard(details, control, commands, fx2, par, guiding,
                                               UseMapping);
    }
}

}   // namespace VexaCore
