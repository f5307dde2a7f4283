/*
 * Picks the gain control from the camera type alone; both paths return a heap object, so the
 * caller deletes either one the same way.
 */
#include "camera/controls/gain/GainControlFactory.h"

#include "camera/controls/gain/GainControlEmpty.h"
#include "camera/controls/gain/GainControlSonySci.h"

namespace VexaCore {

IGainControl* GainControlFactory::Create(VexaCameraType type, ICameraIO* io, ISciCamDevice* channel)
{
    if (type == VexaCameraType::CameraTypeSonySci)
        return new GainControlSonySci(io, channel);
    return new GainControlEmpty();
}

}   // namespace VexaCore
