/*
 * Picks the guide-port class from the port flag first and the camera type second, and allocates a
 * new object on each call.
 */
#include "camera/controls/guiding/GuidingControlFactory.h"

#include "camera/controls/guiding/GuidingControlBrivo.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/guiding/GuidingControlSonySci.h"
#include "camera/controls/guiding/GuidingControlStandard.h"

namespace VexaCore {

IGuidingControl* GuidingControlFactory::Create(VexaCameraType type, bool hasPort, ICameraIO* io,
                                               ISciCamDevice* channel, ICommandDevice* commands,
                                               IKvDevice* registers, IBrivoConfig* config)
{
    // Tested before the type, so a Brivo or SonySci camera without a port gets the null object
    // too. It is new rather than App because the caller deletes whatever it receives.
    if (!hasPort)
        return new GuidingControlEmpty();
    switch (type) {
        case VexaCameraType::CameraTypeBrivo:
            return new GuidingControlBrivo(io, registers, config);
        case VexaCameraType::CameraTypeSonySci:
            return new GuidingControlSonySci(io, channel);
        default:
            return new GuidingControlStandard(io, commands);
    }
}

}   // namespace VexaCore
