/*
 * Opens a TCP listener in a fixed order: create, allow address reuse, bind, listen, then
 * optionally switch to non-blocking. A SocketHandle owns the descriptor throughout, so each early
 * return closes it and only the final Release passes it to the caller.
 */
#include "remote/net/CreateListeningSocket.h"

#include <netinet/in.h>

#include "core/diagnostics/DebugHelper.h"
#include "platform/net/SocketHandle.h"
#include "platform/net/SocketOps.h"

namespace VexaCore {

using Platform::SocketHandle;
using Platform::SocketOps;

int CreateListeningSocket(int port, const char* bindAddress)
{
    return NetDetail::OpenListener(port, bindAddress, true);
}

int NetDetail::OpenListener(int port, const char* bindAddress, bool nonBlocking)
{
    const IVexaDebug* log = DebugHelper::App();
    SocketHandle fd(SocketOps::OpenTcp(AF_INET));
    if (!fd.IsValid()) {
        log->WriteLine("Could not create socket : %d", SocketOps::LastError());
        return SocketOps::None;
    }
    log->WriteLine("Socket created.\n");
    // Has to come before the bind, which is the step that consults this option.
    SocketOps::SetReuseAddress(fd.Get());
    if (SocketOps::BindIPv4(fd.Get(), bindAddress, port) != 0) {
        // The error is read while the socket is still open, since closing it on return could
        // overwrite the code.
        log->WriteLine("Bind failed with error code : %d", SocketOps::LastError());
        return SocketOps::None;
    }
    log->WriteLine("Bind done");
    if (SocketOps::Listen(fd.Get(), 5) != 0) {
        log->WriteLine("listen() failed with error %d\n", SocketOps::LastError());
        return SocketOps::None;
    }
    log->WriteLine("listen() is OK!\n");
    if (nonBlocking) {
        int switched = SocketOps::SetNonBlocking(fd.Get(), true);
        if (switched != 0) {
            log->WriteLine("ioctlsocket failed with error: %ld\n", static_cast<long>(switched));
            return SocketOps::None;
        }
    }
    // Release ends the handle's ownership; returning Get() instead would give the caller a
    // descriptor already closed.
    return fd.Release();
}

} // namespace VexaCore
