/*
 * Adapts ExposureControlBase to the Zelk cameras by overriding three hooks: the exposure code,
 * taken from the base class's shared microsecond and millisecond scale, the amplifier command, and
 * the length of a trigger reply. Everything else is inherited.
 */
#include "exposure/fx2/ExposureControlZelk.h"

#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

ExposureControlZelk::ExposureControlZelk(IVexaCameraDetails* cameraDetails,
                                         IManagableVexaCameraControl* control,
                                         ICommandDevice* commands, IFX2Device* fx2, IParDevice* par,
                                         IGuidingControl* guiding, bool useMapping)
    : ExposureControlBase(cameraDetails, control, commands, par, fx2, guiding, useMapping)
{}

void ExposureControlZelk::AssertExposureTime()
{
    AssertMicroOrMilliseconds();
}

void ExposureControlZelk::SendAmpCommand()
{
    Commands()->SendCommandByte(AmplifierCommand, 1);
}

int ExposureControlZelk::GetTriggerReplyLength() const
{
    return 2;
}

}   // namespace VexaCore
