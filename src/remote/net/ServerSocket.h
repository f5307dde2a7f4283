#pragma once

#include <memory>
#include <vector>

#include "VexaExport.h"
#include "remote/net/IAppServerFactory.h"
#include "remote/net/ServerClientConnection.h"

namespace VexaCore {

struct NetTestAccess;

// A polled TCP server on one port, offered to hosts that serve the remote protocol. Each Cycle
// accepts every waiting client (as non-blocking sockets, so one silent client never stalls the
// loop), gives each a VexaSocket (keep-alive without "!") and an application object from the
// factory, cycles every connection, and drops those whose socket is no longer connected. A
// client that only closes its end stays until a send to it fails.
//
// Ownership: the connections are the server's; the factory is borrowed (the process-wide
// AppServerFactoryEmpty when none is given). Destruction shuts every connection down and closes
// the listener, so the clients see the server go. Everything runs on the caller's thread; no
// lock is taken, and the server must not be used by two threads at once.
class VEXA_API ServerSocket
{
public:
    // Listens on port (0: an ephemeral one, see GetPort) at bindAddress (numeric IPv4 text;
    // nullptr: every local address).
    ServerSocket(int port, IAppServerFactory* factory, const char* bindAddress = nullptr);
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    void Cycle();
    // Sends to every connection in order, whatever the results; true when there is at least
    // one connection.
    bool SendData(const char* bytes, int count);
    int NmrClient() const { return static_cast<int>(connections_.size()); }

    bool IsListening() const { return listening_; }
    // The port bound (the ephemeral one chosen for port 0); the port asked for when not
    // listening.
    int GetPort() const;

private:
    friend struct NetTestAccess;

    void AcceptWaiting();

    int port_;
    bool listening_ = false;
    int listenSocket_;
    std::vector<std::unique_ptr<ServerClientConnection>> connections_;
    IAppServerFactory* factory_;
};

} // namespace VexaCore
