/*
 * Chooses the GPIO control, testing hasGPIO before the camera type. A SonySci camera without GPIO
 * therefore gets the empty control, and the channel or command device that the chosen control does
 * not need is ignored.
 */
#include "camera/controls/gpio/GPIOControlFactory.h"

#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/gpio/GPIOControlSonySci.h"
#include "camera/controls/gpio/GPIOControlStandard.h"

namespace VexaCore {

IGPIOControl* GPIOControlFactory::Create(VexaCameraType type, ICameraIO* io, bool hasGPIO,
                                         ISciCamDevice* channel, ICommandDevice* commands)
{
    if (!hasGPIO)
        return new GPIOControlEmpty();
    if (type == VexaCameraType::CameraTypeSonySci)
        return new GPIOControlSonySci(io, channel);
    return new GPIOControlStandard(io, commands);
}

}   // namespace VexaCore
