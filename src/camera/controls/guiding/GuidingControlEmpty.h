#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/IGuidingControl.h"

namespace VexaCore {

// The guide port of a camera without one: every guiding operation answers 5, there is no port,
// the state reads 0 and setting it is ignored.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API GuidingControlEmpty : public IGuidingControl
{
public:
    constexpr GuidingControlEmpty() = default;

    int Guide(int direction) override;
    int GuidePort(int bits) override;
    int PulseGuide(int direction, int milliseconds) override;
    int StopGuiding() override;
    bool HasGuidePort() const override;
    int GetGuideState() const override;
    void SetGuideState(int state) override;

    static GuidingControlEmpty App;
};

}   // namespace VexaCore
