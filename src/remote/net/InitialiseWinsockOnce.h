#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The threaded socket classes' start-up, with a started flag of its own: the first call logs
// "Initialised.\n" and sets it; every call answers true (there is nothing to start on Linux).
VEXA_API bool InitialiseWinsockOnce();

} // namespace VexaCore
