#pragma once

#include "VexaExport.h"
#include "camera/controls/guiding/IGuidingControl.h"

namespace VexaCore {

// The guide port of the test camera, which has no relays to drive: it reports the port it was
// built with, answers 3 (not implemented) from every operation and from GetGuideState, and
// ignores SetGuideState.
class VEXA_API GuidingControlTestCamera : public IGuidingControl
{
public:
    explicit GuidingControlTestCamera(bool hasPort);

    int Guide(int direction) override;
    int GuidePort(int bits) override;
    int PulseGuide(int direction, int milliseconds) override;
    int StopGuiding() override;
    bool HasGuidePort() const override;
    int GetGuideState() const override;
    void SetGuideState(int state) override;

private:
    bool hasPort_;
};

}   // namespace VexaCore
