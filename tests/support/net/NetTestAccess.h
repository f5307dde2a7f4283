#pragma once

#include "core/time/StopWatch.h"
#include "remote/net/ClientSocket.h"
#include "remote/net/NetProcessFlags.h"
#include "remote/net/ServerSocket.h"
#include "remote/net/VexaSocket.h"

namespace VexaCore {

// The tests' view into the socket classes: their stopwatches (to move them back instead of
// waiting) and their descriptors (to watch them with the kernel's eyes).
struct NetTestAccess
{
    static StopWatch& KeepAliveWatch(VexaSocket& socket) { return socket.sinceSend_; }
    static StopWatch& KeepAliveWatch(ClientSocket& client) { return client.socket_.sinceSend_; }
    static StopWatch& Throttle(ClientSocket& client) { return client.throttle_; }
    static int Descriptor(const VexaSocket& socket) { return socket.handle_; }
    static int Descriptor(const ClientSocket& client) { return client.handle_; }
    static int ListeningDescriptor(const ServerSocket& server) { return server.listenSocket_; }

    // The process-wide socket flags back to their values at load, so that every test may be the
    // process's first user of the socket classes.
    static void ResetProcessFlags()
    {
        NetProcessFlags::winsockStarted.store(false);
        NetProcessFlags::winsockOnceStarted.store(false);
        NetProcessFlags::firstAttempt.store(true);
    }
};

} // namespace VexaCore
