#pragma once

#include "VexaExport.h"
#include "exposure/overlap/IOverlappedExposureControl.h"

namespace VexaCore {

// The overlap of a camera without one: the setters and SendToCamera do nothing, the gap is
// 0.0 and there is no overlapped exposure.
//
// App is the process-wide instance, constant-initialised and never deleted.
class VEXA_API OverlappedExposureControlEmpty : public IOverlappedExposureControl
{
public:
    constexpr OverlappedExposureControlEmpty() = default;

    void SetNone() override;
    void SetNormal(float ms) override;
    void SetShort(int lines) override;
    void SendToCamera() override;
    float GetShortGap() override;
    bool HasOverlappedExposure(bool* out) override;

    static OverlappedExposureControlEmpty App;
};

}   // namespace VexaCore
