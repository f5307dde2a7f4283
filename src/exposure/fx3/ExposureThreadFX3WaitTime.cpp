/*
 * Turns an exposure time into a limit for the trigger wait: Wait asks the virtual TimeoutMs, so a
 * derived policy changes only the limit, and Extended does the sum.
 */
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"

#include <climits>
#include <cstdint>

#include "core/threading/ThreadTrigger.h"

namespace VexaCore {

bool ExposureThreadFX3WaitTimePCTriggered::Wait(int ms, ThreadTrigger* event)
{
    bool ok = true;
    const int timeout = TimeoutMs(ms, ok);
    if (!ok)
        return false;
    if (event != nullptr)
        event->WaitFor(timeout);
    return true;
}

int ExposureThreadFX3WaitTimePCTriggered::TimeoutMs(int ms, bool& ok)
{
    ok = true;
    return Extended(ms, 0);
}

int ExposureThreadFX3WaitTimePCTriggered::Extended(int ms, int extra)
{
    if (ms < 0)
        return -1;
    // Added in 64 bits: INT_MAX + 50 would overflow an int, but here it is capped at INT_MAX.
    const int64_t sum = static_cast<int64_t>(ms) + extra;
    if (sum < 0)
        return -1;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

}   // namespace VexaCore
