/*
 * A null object: every method returns a constant or does nothing and no state is kept, so callers
 * need no null check.
 */
#include "camera/controls/guiding/GuidingControlEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

// constinit rules out run-time initialisation, so App is usable from other static constructors in
// whatever order they run.
constinit GuidingControlEmpty GuidingControlEmpty::App;

int GuidingControlEmpty::Guide(int)
{
    return ControlResult::NoFunction;
}

int GuidingControlEmpty::GuidePort(int)
{
    return ControlResult::NoFunction;
}

int GuidingControlEmpty::PulseGuide(int, int)
{
    return ControlResult::NoFunction;
}

int GuidingControlEmpty::StopGuiding()
{
    return ControlResult::NoFunction;
}

bool GuidingControlEmpty::HasGuidePort() const
{
    return false;
}

int GuidingControlEmpty::GetGuideState() const
{
    return 0;
}

void GuidingControlEmpty::SetGuideState(int)
{}

}   // namespace VexaCore
