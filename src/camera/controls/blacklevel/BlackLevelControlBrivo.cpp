/*
 * Keeps the adjustment flag and the target level as two independent relaxed atomics, and fires the
 * event from inside the setter when the flag really changes.
 */
#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

int BlackLevelControlBrivo::SetAllowAdjustment(bool allow)
{
    // With false stored, a first true fires and a second does not; listeners already read the new
    // flag.
    if (allow_.exchange(allow, std::memory_order_relaxed) != allow)
        updated_.Fire();
    return ControlResult::Success;
}

bool BlackLevelControlBrivo::GetAllowAdjustment() const
{
    return allow_.load(std::memory_order_relaxed);
}

void BlackLevelControlBrivo::SetBlackLevelOptimum(int optimum)
{
    optimum_.store(optimum, std::memory_order_relaxed);
}

int BlackLevelControlBrivo::GetBlackLevelOptimum() const
{
    return optimum_.load(std::memory_order_relaxed);
}

IEventHandler* BlackLevelControlBrivo::Updated()
{
    return &updated_;
}

}   // namespace VexaCore
