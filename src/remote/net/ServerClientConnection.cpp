/*
 * Ties one socket to one application object: bytes read during the socket's Cycle pass through
 * OnBytesReceived to the application, and outgoing data leaves through SendData. Shutdown sets
 * both pointers to null, after which calls do nothing or answer false.
 */
#include "remote/net/ServerClientConnection.h"

#include "remote/message/BytesHandlerInfo.h"
#include "remote/net/AppServerEmpty.h"
#include "remote/net/VexaSocket.h"

namespace VexaCore {

ServerClientConnection::ServerClientConnection(IVexaSocket* socket, IAppServer* app)
    : socket_(socket), app_(app)
{
    if (socket_ != nullptr)
        socket_->BytesReceived()->Add(
            new BytesHandlerInfo<ServerClientConnection>(this, &ServerClientConnection::OnBytesReceived));
}

ServerClientConnection::~ServerClientConnection()
{
    Shutdown();
}

void ServerClientConnection::OnBytesReceived(const char* bytes, int count)
{
    if (app_ != nullptr)
        app_->ReceiveBytes(bytes, count);
}

bool ServerClientConnection::SendData(const char* bytes, int count)
{
    return socket_ != nullptr && socket_->SendData(bytes, count);
}

bool ServerClientConnection::IsConnected() const
{
    return socket_ != nullptr && socket_->IsConnected();
}

void ServerClientConnection::Cycle()
{
    if (socket_ != nullptr)
        socket_->Cycle();
    if (app_ != nullptr)
        app_->Cycle();
}

void ServerClientConnection::Shutdown()
{
    // The member is cleared before the calls, so a nested Shutdown, or bytes delivered meanwhile,
    // finds null and cannot reach or delete the application again.
    if (app_ != nullptr) {
        IAppServer* app = app_;
        app_ = nullptr;
        // Runs while socket_ is still set, so a last SendData can still go out.
        app->Shutdown();
        if (app != &AppServerEmpty::App)
            delete app;
    }
    if (socket_ != nullptr) {
        IVexaSocket* socket = socket_;
        socket_ = nullptr;
        // Close before deleting: a VexaSocket never closes its descriptor on destruction.
        if (auto* vexaSocket = dynamic_cast<VexaSocket*>(socket))
            vexaSocket->Shutdown();
        delete socket;
    }
}

} // namespace VexaCore
