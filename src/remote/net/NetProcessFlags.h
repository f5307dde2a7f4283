#pragma once

#include <atomic>

#include "VexaExport.h"

namespace VexaCore {

// The process-wide flags of the socket classes. Atomic, because the threads of several
// wrappers and socket classes reach them. Not part of any class's interface: only the socket
// sources and the tests include this header (the tests put the flags back to their values at
// load through a seam of their own).
struct VEXA_API NetProcessFlags
{
    // Set by the first InitialiseWinsock.
    static std::atomic<bool> winsockStarted;
    // Set by the first InitialiseWinsockOnce.
    static std::atomic<bool> winsockOnceStarted;
    // True until the first ClientSocket connection attempt of the process; that attempt is not
    // throttled.
    static std::atomic<bool> firstAttempt;
};

} // namespace VexaCore
