/*
 * Forwards the vertical-register clear and the amplifier switch to the wrapper with the stored
 * handle, and answers the other steps without touching the camera.
 */
#include "camera/control/VexaCameraControlSkylo.h"

#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

VexaCameraControlSkylo::VexaCameraControlSkylo(void* handle, ISkyloWrapper* wrapper)
    : handle_(handle), wrapper_(wrapper)
{}

void VexaCameraControlSkylo::ClearVReg()
{
    wrapper_->ClearVReg(handle_);
}

void VexaCameraControlSkylo::EnableAmplifier(bool on)
{
    wrapper_->SetAmplifierSwitched(handle_, on);
}

void VexaCameraControlSkylo::ShutdownThreadBasedObjects()
{}

bool VexaCameraControlSkylo::StartManualExposure(bool)
{
    return false;
}

void VexaCameraControlSkylo::ClearCCD(bool)
{}

bool VexaCameraControlSkylo::SendReadCCD(IVexaCameraExposureDetails*, float, bool, bool, bool, bool)
{
    // The arguments are ignored, so false here does not report a failed transfer: nothing was
    // sent.
    return false;
}

void VexaCameraControlSkylo::CleanUpAfterCancel()
{}

}   // namespace VexaCore
