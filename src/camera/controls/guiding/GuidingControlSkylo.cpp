/*
 * Forwards each guide step of the base to the remote wrapper, adding the camera's handle; nothing
 * is cached here, so direction and bits pass through unchanged.
 */
#include "camera/controls/guiding/GuidingControlSkylo.h"

#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

GuidingControlSkylo::GuidingControlSkylo(ICameraIO* io, void* handle, ISkyloWrapper* wrapper)
    : GuidingControlBase(io), handle_(handle), wrapper_(wrapper)
{}

void GuidingControlSkylo::DoGuide(int direction)
{
    wrapper_->Guide(handle_, direction);
}

void GuidingControlSkylo::DoGuidePort(int bits)
{
    wrapper_->GuidePort(handle_, bits);
}

void GuidingControlSkylo::DoStopGuiding()
{
    wrapper_->StopGuiding(handle_);
}

}   // namespace VexaCore
