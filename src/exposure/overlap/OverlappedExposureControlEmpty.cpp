/*
 * Answers each overlap call with a constant and touches no camera, so the calls may come in any
 * order.
 */
#include "exposure/overlap/OverlappedExposureControlEmpty.h"

namespace VexaCore {

constinit OverlappedExposureControlEmpty OverlappedExposureControlEmpty::App;

void OverlappedExposureControlEmpty::SetNone()
{}

void OverlappedExposureControlEmpty::SetNormal(float)
{}

void OverlappedExposureControlEmpty::SetShort(int)
{}

void OverlappedExposureControlEmpty::SendToCamera()
{}

float OverlappedExposureControlEmpty::GetShortGap()
{
    return 0.0f;
}

bool OverlappedExposureControlEmpty::HasOverlappedExposure(bool* out)
{
    // A null out is accepted; otherwise it gets the same false as the return value.
    if (out != nullptr)
        *out = false;
    return false;
}

}   // namespace VexaCore
