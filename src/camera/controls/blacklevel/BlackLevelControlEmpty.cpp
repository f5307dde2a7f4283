/*
 * Answers for a camera without an adjustable black level by refusing or ignoring settings and
 * returning fixed values.
 */
#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"

#include "camera/controls/ControlResult.h"
#include "core/events/EventHandler.h"

namespace VexaCore {

constinit BlackLevelControlEmpty BlackLevelControlEmpty::App;

int BlackLevelControlEmpty::SetAllowAdjustment(bool)
{
    return ControlResult::NoFunction;
}

bool BlackLevelControlEmpty::GetAllowAdjustment() const
{
    return false;
}

void BlackLevelControlEmpty::SetBlackLevelOptimum(int)
{}

int BlackLevelControlEmpty::GetBlackLevelOptimum() const
{
    return -1;
}

IEventHandler* BlackLevelControlEmpty::Updated()
{
    // A function-local static is constructed once even when threads race here, so callers get the
    // same publisher.
    static EventHandler never;
    return &never;
}

}   // namespace VexaCore
