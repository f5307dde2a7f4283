/*
 * Stores the optimum for later reading but refuses the adjustment flag, so nothing here fires the
 * event that Updated hands out.
 */
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

int BlackLevelControlStandard::SetAllowAdjustment(bool)
{
    return ControlResult::NoFunction;
}

bool BlackLevelControlStandard::GetAllowAdjustment() const
{
    return false;
}

void BlackLevelControlStandard::SetBlackLevelOptimum(int optimum)
{
    // Relaxed order is enough because no other data is published through this value.
    optimum_.store(optimum, std::memory_order_relaxed);
}

int BlackLevelControlStandard::GetBlackLevelOptimum() const
{
    return optimum_.load(std::memory_order_relaxed);
}

IEventHandler* BlackLevelControlStandard::Updated()
{
    return &updated_;
}

}   // namespace VexaCore
