#pragma once

#include "VexaExport.h"

namespace VexaCore {

// A non-blocking TCP listener on port (0: an ephemeral one) with a backlog of 5, bound to
// bindAddress (numeric IPv4 text; nullptr: every local address). SO_REUSEADDR is set, so a
// restarted service can bind again over old connections, while a port held by a live listener
// still fails. Each step is logged; after a failure the socket is closed and -1 returned.
VEXA_API int CreateListeningSocket(int port, const char* bindAddress = nullptr);

namespace NetDetail {
// The same, leaving the socket blocking when nonBlocking is false (the threaded server).
int OpenListener(int port, const char* bindAddress, bool nonBlocking);
} // namespace NetDetail

} // namespace VexaCore
