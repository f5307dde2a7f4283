#pragma once

#include "VexaExport.h"
#include "remote/net/IAppServer.h"
#include "remote/net/IVexaSocket.h"

namespace VexaCore {

// One client of a ServerSocket: its socket and its application object, both owned (the
// shared AppServerEmpty::App excepted). The application receives every run of bytes the socket
// reads. Shutdown ends the pair: the application's Shutdown, then the application is deleted,
// then the socket is closed and deleted, so the peer sees the connection end.
class VEXA_API ServerClientConnection
{
public:
    ServerClientConnection(IVexaSocket* socket, IAppServer* app);
    // Shuts down first when that has not happened yet.
    ~ServerClientConnection();
    ServerClientConnection(const ServerClientConnection&) = delete;
    ServerClientConnection& operator=(const ServerClientConnection&) = delete;

    bool SendData(const char* bytes, int count);
    bool IsConnected() const;
    // The socket's Cycle (keep-alive and reading), then the application's.
    void Cycle();
    void Shutdown();

private:
    void OnBytesReceived(const char* bytes, int count);

    IVexaSocket* socket_;
    IAppServer* app_;
};

} // namespace VexaCore
