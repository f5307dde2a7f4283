#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Start-up of the socket library, kept for its callers and its log lines: on Linux sockets
// need no start-up, so the first call logs "\nInitialising Winsock..." and "Initialised.\n",
// sets the process-wide started flag and answers true; later calls answer true at once.
VEXA_API bool InitialiseWinsock();

} // namespace VexaCore
