/*
 * Answers every guiding call with a fixed result; the port flag given at construction is the only
 * state, and no call changes it.
 */
#include "camera/controls/guiding/GuidingControlTestCamera.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

GuidingControlTestCamera::GuidingControlTestCamera(bool hasPort) : hasPort_(hasPort)
{}

int GuidingControlTestCamera::Guide(int)
{
    return ControlResult::NotImplemented;
}

int GuidingControlTestCamera::GuidePort(int)
{
    return ControlResult::NotImplemented;
}

int GuidingControlTestCamera::PulseGuide(int, int)
{
    return ControlResult::NotImplemented;
}

int GuidingControlTestCamera::StopGuiding()
{
    return ControlResult::NotImplemented;
}

bool GuidingControlTestCamera::HasGuidePort() const
{
    return hasPort_;
}

int GuidingControlTestCamera::GetGuideState() const
{
    // This is a result code, not a tracked state: it reads the same before and after any Guide,
    // StopGuiding or SetGuideState call.
    return ControlResult::NotImplemented;
}

void GuidingControlTestCamera::SetGuideState(int)
{}

}   // namespace VexaCore
