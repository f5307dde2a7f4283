/*
 * Passes the wait to the platform layer, where tests replace it.
 */
#include "core/threading/ThreadSleeper.h"

#include "platform/PlatformSleep.h"

namespace VexaCore {

void ThreadSleeper::SleepMS(int ms)
{
    Platform::PlatformSleep::SleepMs(ms);
}

} // namespace VexaCore
