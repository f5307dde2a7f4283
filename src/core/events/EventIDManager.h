#pragma once

#include <atomic>

#include "VexaExport.h"

namespace VexaCore {

// Hands out subscription ids: 1, 2, 3 ... in the order subscriptions are built, for the whole
// process. The counter lives in the library, so subscriptions built in host code draw from the
// same sequence. Atomic, because cameras may be built on two threads at once.
class VEXA_API EventIDManager
{
public:
    static int CreateID();

    static std::atomic<int> Counter;
};

} // namespace VexaCore
