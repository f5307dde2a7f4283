#include "remote/net/ServerSocket.h"

#include <cerrno>

#include "core/diagnostics/DebugHelper.h"
#include "platform/net/SocketOps.h"
#include "remote/net/AppServerFactoryEmpty.h"
#include "remote/net/CreateListeningSocket.h"
#include "remote/net/InitialiseWinsock.h"
#include "remote/net/VexaSocket.h"

namespace VexaCore {

using Platform::SocketOps;

ServerSocket::ServerSocket(int port, IAppServerFactory* factory, const char* bindAddress)
    : port_(port),
      listenSocket_(SocketOps::None),
      factory_(factory != nullptr ? factory : &AppServerFactoryEmpty::App)
{
    DebugHelper::App()->WriteLine("ServerSocket! Created!");
    if (!InitialiseWinsock())
        return;
    listenSocket_ = CreateListeningSocket(port, bindAddress);
    if (listenSocket_ != SocketOps::None) {
        listening_ = true;
        DebugHelper::App()->WriteLine("\r\n");
    }
}

ServerSocket::~ServerSocket()
{
    // Last to first, each taken out of the list before it is shut down and deleted.
    while (!connections_.empty()) {
        std::unique_ptr<ServerClientConnection> connection = std::move(connections_.back());
        connections_.pop_back();
        connection->Shutdown();
    }
    SocketOps::Close(listenSocket_);
    listenSocket_ = SocketOps::None;
    listening_ = false;
}

int ServerSocket::GetPort() const
{
    if (listening_) {
        int bound = SocketOps::LocalPort(listenSocket_);
        if (bound > 0)
            return bound;
    }
    return port_;
}

void ServerSocket::AcceptWaiting()
{
    if (!listening_)
        return;
    for (;;) {
        // Accepted sockets are made non-blocking here: Linux does not pass the listener's mode
        // on, and one blocking client would stall every Cycle.
        int fd = SocketOps::Accept(listenSocket_, true);
        if (fd < 0) {
            if (errno == ECONNABORTED)
                continue;   // that client gave up while waiting; look at the next
            return;         // none waiting (EAGAIN), or out of descriptors: next Cycle
        }
        SocketOps::SetNoDelay(fd);
        DebugHelper::App()->WriteLine("Connected Client! %d\r\n", fd);
        auto* socket = new VexaSocket(fd, true, false);
        IAppServer* app = factory_->Create(socket);
        if (app == nullptr)
            app = &AppServerEmpty::App;
        connections_.push_back(std::make_unique<ServerClientConnection>(socket, app));
    }
}

void ServerSocket::Cycle()
{
    AcceptWaiting();

    for (const auto& connection : connections_)
        connection->Cycle();

    for (int i = static_cast<int>(connections_.size()) - 1; i >= 0; --i) {
        std::unique_ptr<ServerClientConnection>& connection = connections_[static_cast<size_t>(i)];
        if (connection->IsConnected())
            continue;
        DebugHelper::App()->WriteLine("Removed %d", i);
        connection->Shutdown();
        connections_.erase(connections_.begin() + i);
    }
}

bool ServerSocket::SendData(const char* bytes, int count)
{
    for (const auto& connection : connections_)
        connection->SendData(bytes, count);
    return !connections_.empty();
}

} // namespace VexaCore
