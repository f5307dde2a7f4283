#include "remote/net/VexaThreadedServerSocket.h"

#include <algorithm>
#include <cerrno>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "platform/net/SocketOps.h"
#include "remote/net/CreateListeningSocket.h"
#include "remote/net/InitialiseWinsockOnce.h"
#include "remote/net/VexaSocket.h"

namespace VexaCore {

using Platform::SocketOps;
using Client = VexaThreadedServerSocket::VexaThreadedSocketClient;

namespace {
constexpr int RelistenPauseMS = 1000;
constexpr int AcceptErrorPauseMS = 100;
} // namespace

// ---- the client --------------------------------------------------------------------------

Client::VexaThreadedSocketClient(int socket, IVexaServerSocketClientAppManager* manager,
                                 VexaThreadedServerSocket* server)
    : socket_(socket), manager_(manager), buffer_(new char[ReceiveBufferBytes]), server_(server)
{
    connected_.Set(true);
}

Client::~VexaThreadedSocketClient() = default;

bool Client::SendData(const char* bytes, int count)
{
    if (count < 0 || (bytes == nullptr && count > 0))
        return false;
    ScopedLock<VexaLock> hold(lock_);
    if (socket_ == SocketOps::None || !connected_.Get())
        return false;
    return SocketOps::SendAll(socket_, bytes, count);
}

void Client::ReceiveThread()
{
    while (connected_.Get()) {
        long got = SocketOps::Receive(socket_, buffer_.get(), receiveBufferBytes_, false);
        if (got <= 0) {
            // 0 is the peer's close: reading again would answer 0 at once, for ever.
            connected_.Set(false);
            if (manager_ != nullptr)
                manager_->ClientRemoved(this);
            break;
        }
        received_.Handle(buffer_.get(), static_cast<int>(got));
    }
    Finish();
}

void Client::Finish()
{
    DebugHelper::App()->WriteLine("VexaThreadedSocketClient Shutdown %d", socket_);
    // Out of the server's reach first, so nobody wakes a descriptor that is being closed.
    server_->Unregister(this);
    {
        ScopedLock<VexaLock> hold(lock_);
        SocketOps::Close(socket_);
        socket_ = SocketOps::None;
    }
    delete this;
}

// ---- the server --------------------------------------------------------------------------

VexaThreadedServerSocket::VexaThreadedServerSocket(IVexaServerSocketClientAppManager* manager)
    : listenSocket_(SocketOps::None), manager_(manager), worker_("VexaThreadedServerSocket", 10)
{
    InitialiseWinsockOnce();
}

VexaThreadedServerSocket::~VexaThreadedServerSocket()
{
    closing_.store(true);
    worker_.Join([this] { WakeListener(); });
    // No accept thread any more, so no new clients: end those still alive and wait for each.
    {
        ScopedLock<VexaLock> hold(lock_);
        for (Client* client : clients_)
            SocketOps::ShutdownBoth(client->socket_);
    }
    for (auto& worker : clientWorkers_)
        worker->Join();
}

void VexaThreadedServerSocket::WakeListener()
{
    ScopedLock<VexaLock> hold(lock_);
    if (listenSocket_ != SocketOps::None)
        SocketOps::ShutdownBoth(listenSocket_);
}

bool VexaThreadedServerSocket::Start(int port)
{
    {
        ScopedLock<VexaLock> hold(lock_);
        port_ = port;
    }
    if (worker_.ShouldRun())
        return true;
    if (!worker_.HasStopped()) {
        // A stopped thread still blocked in accept: let it go now. It runs the accept loop
        // again once it has closed its listener (Start never waits for it), so until the new
        // listener is up the server does not count as listening.
        WakeListener();
        listening_.Set(false);
    }
    worker_.Start([this] { AcceptThread(); });
    return true;
}

bool VexaThreadedServerSocket::Stop()
{
    worker_.Shutdown(false);
    return true;
}

int VexaThreadedServerSocket::GetPort() const
{
    ScopedLock<VexaLock> hold(lock_);
    if (listenSocket_ != SocketOps::None) {
        int bound = SocketOps::LocalPort(listenSocket_);
        if (bound > 0)
            return bound;
    }
    return port_;
}

void VexaThreadedServerSocket::AcceptThread()
{
    while (worker_.ShouldRun()) {
        if (!listening_.Get()) {
            int port;
            {
                ScopedLock<VexaLock> hold(lock_);
                port = port_;
            }
            int fd = NetDetail::OpenListener(port, nullptr, false);
            if (fd == SocketOps::None) {
                worker_.PauseWhileRunning(RelistenPauseMS);
                continue;
            }
            {
                ScopedLock<VexaLock> hold(lock_);
                listenSocket_ = fd;
            }
            // Checked after the store: a destructor that looked before it has cleared the flag.
            if (!worker_.ShouldRun())
                break;
            listening_.Set(true);
            continue;
        }
        AcceptOne();
    }
    {
        ScopedLock<VexaLock> hold(lock_);
        SocketOps::Close(listenSocket_);
        listenSocket_ = SocketOps::None;
    }
    listening_.Set(false);
}

void VexaThreadedServerSocket::AcceptOne()
{
    int fd = SocketOps::Accept(listenSocket_, false);
    if (fd < 0) {
        if (!worker_.ShouldRun())
            return;   // woken to stop
        DebugHelper::App()->WriteLine("VexaThreadedServerSocket CheckForClient Error %d",
                                      SocketOps::LastError());
        // A lasting error (out of descriptors) must not spin and flood the log.
        worker_.PauseWhileRunning(AcceptErrorPauseMS);
        return;
    }
    // A client accepted after Stop is served like any other: Stop does not interrupt the
    // accept, and the peer has been accepted already. Its receive thread ends with the peer or
    // with the server's destructor. Only one accepted while the server is being destroyed is
    // closed at once: nobody would be left to serve it.
    if (closing_.load()) {
        SocketOps::Close(fd);
        return;
    }
    SocketOps::SetNoDelay(fd);
    SocketOps::SetSendTimeoutMs(fd, VexaSocket::DefaultSendTimeoutMS);
    DebugHelper::App()->WriteLine("VexaThreadedServerSocket ClientAdded: %d", fd);

    auto* client = new Client(fd, manager_, this);
    auto worker = std::make_unique<VexaWorker>("VexaThreadedSocketClient", 10);
    {
        ScopedLock<VexaLock> hold(lock_);
        // Threads of clients that have ended are gone; their workers can go too.
        std::erase_if(clientWorkers_, [](const auto& w) { return w->HasStopped(); });
        clients_.push_back(client);
    }
    // The manager hears of the client before its receive thread starts, so it can subscribe
    // to the first bytes, and so ClientRemoved can never come before ClientAdded.
    if (manager_ != nullptr)
        manager_->ClientAdded(client);
    if (!worker->Start([client] { client->ReceiveThread(); })) {
        client->connected_.Set(false);
        if (manager_ != nullptr)
            manager_->ClientRemoved(client);
        client->Finish();
        return;
    }
    ScopedLock<VexaLock> hold(lock_);
    clientWorkers_.push_back(std::move(worker));
}

void VexaThreadedServerSocket::Unregister(Client* client)
{
    ScopedLock<VexaLock> hold(lock_);
    std::erase(clients_, client);
}

} // namespace VexaCore
