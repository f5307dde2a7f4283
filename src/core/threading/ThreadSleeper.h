#pragma once

#include "VexaExport.h"

namespace VexaCore {

class VEXA_API ThreadSleeper
{
public:
    // Suspends the calling thread for ms milliseconds; a non-positive time returns at once.
    // Tests replace the wait with Platform::ScopedSleepRecorder.
    static void SleepMS(int ms);
};

} // namespace VexaCore
