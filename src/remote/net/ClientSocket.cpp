#include "remote/net/ClientSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>

#include "core/diagnostics/DebugHelper.h"
#include "platform/net/AddressList.h"
#include "platform/net/SocketHandle.h"
#include "platform/net/SocketOps.h"
#include "remote/net/InitialiseWinsock.h"
#include "remote/net/NetProcessFlags.h"

namespace VexaCore {

using Platform::AddressList;
using Platform::SocketHandle;
using Platform::SocketOps;

ClientSocket::ClientSocket() : handle_(SocketOps::None)
{
    host_[0] = '\0';
}

ClientSocket::ClientSocket(const char* host, int port) : ClientSocket()
{
    Set(host, port);
}

ClientSocket::~ClientSocket()
{
    Shutdown();
}

void ClientSocket::TakeHost(const char* host, int port)
{
    port_ = port;
    host_[0] = '\0';
    if (host == nullptr)
        return;
    size_t length = std::strlen(host);
    if (length >= sizeof host_) {
        DebugHelper::App()->WriteLine("ClientSocket host too long (%d)", static_cast<int>(length));
        return;
    }
    std::memcpy(host_, host, length + 1);
}

void ClientSocket::Set(const char* host, int port)
{
    TakeHost(host, port);
    AttemptConnect();
}

void ClientSocket::SetConnectTimeoutMS(int ms)
{
    if (ms > 0)
        connectTimeoutMs_ = ms;
}

void ClientSocket::Cycle()
{
    if (AttemptConnect())
        socket_.Cycle();
}

bool ClientSocket::AttemptConnect()
{
    while (!InitialiseWinsock()) {
    }
    if (socket_.IsConnected())
        return true;
    // The embedded socket closed the descriptor when its sends gave up; forget the number,
    // which the system may already have handed out again.
    handle_ = SocketOps::None;

    if (!NetProcessFlags::firstAttempt.exchange(false) &&
        throttle_.EllapsedMS() < ReconnectAfterMS)
        return false;

    if (!ConnectOnce())
        handle_ = SocketOps::None;
    throttle_.Reset();
    return socket_.IsConnected();
}

bool ClientSocket::ConnectOnce()
{
    if (host_[0] == '\0')
        return false;
    AddressList addresses;
    if (addresses.Resolve(host_, port_, AF_INET) != 0 || addresses.First() == nullptr)
        return false;
    const addrinfo* target = addresses.First();

    SocketHandle fd(SocketOps::OpenTcp(AF_INET));
    if (!fd.IsValid())
        return false;
    DebugHelper::App()->WriteLine("Socket created.\n");

    int switched = SocketOps::SetNonBlocking(fd.Get(), true);
    if (switched != 0) {
        DebugHelper::App()->WriteLine("ioctlsocket failed with error: %ld\n",
                                      static_cast<long>(switched));
        return false;
    }
    if (SocketOps::ConnectWithTimeout(fd.Get(), target->ai_addr, target->ai_addrlen,
                                      connectTimeoutMs_) != 0) {
        DebugHelper::App()->WriteLine("Connection Error : %d\t%d\r\n", SocketOps::LastError(), -1);
        return false;
    }
    long probe = SocketOps::Send(fd.Get(), "", 0, 0);
    if (probe != 0) {
        DebugHelper::App()->WriteLine("Connection Error : %d\t%d\r\n", SocketOps::LastError(), 0);
        return false;
    }
    // Small request frames must never wait for a delayed acknowledgement.
    SocketOps::SetNoDelay(fd.Get());
    DebugHelper::App()->WriteLine("Connected\r\n");
    handle_ = fd.Release();
    socket_.Attach(handle_);
    return true;
}

void ClientSocket::Shutdown()
{
    if (!socket_.IsConnected())
        return;
    // The embedded socket reads what is waiting before it closes: closing over unread input
    // would end the connection with a reset, which the service sees instead of an orderly end
    // (and which may destroy a reply it has not read yet).
    socket_.Shutdown();
    handle_ = SocketOps::None;
}

} // namespace VexaCore
