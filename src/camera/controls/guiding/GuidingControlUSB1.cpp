/*
 * Forwards each guide step of the base to the legacy wrapper, adding the camera's handle; nothing
 * is cached here, so direction and bits pass through unchanged.
 */
#include "camera/controls/guiding/GuidingControlUSB1.h"

#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

GuidingControlUSB1::GuidingControlUSB1(ICameraIO* io, void* handle, IUSB1Wrapper* wrapper)
    : GuidingControlBase(io), handle_(handle), wrapper_(wrapper)
{}

void GuidingControlUSB1::DoGuide(int direction)
{
    wrapper_->Guide(handle_, direction);
}

void GuidingControlUSB1::DoGuidePort(int bits)
{
    wrapper_->GuidePort(handle_, bits);
}

void GuidingControlUSB1::DoStopGuiding()
{
    wrapper_->StopGuiding(handle_);
}

}   // namespace VexaCore
