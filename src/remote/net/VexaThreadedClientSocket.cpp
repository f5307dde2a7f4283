#include "remote/net/VexaThreadedClientSocket.h"

#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "platform/net/AddressList.h"
#include "platform/net/SocketOps.h"
#include "remote/net/ClientSocket.h"
#include "remote/net/InitialiseWinsockOnce.h"
#include "remote/net/VexaSocket.h"

namespace VexaCore {

using Platform::AddressList;
using Platform::SocketOps;

VexaThreadedClientSocket::VexaThreadedClientSocket()
    : socket_(SocketOps::None),
      buffer_(new char[ReceiveBufferBytes]),
      worker_("VexaThreadedClientSocket", 10)
{
    host_[0] = '\0';
    InitialiseWinsockOnce();
}

VexaThreadedClientSocket::~VexaThreadedClientSocket()
{
    worker_.Join([this] { WakeSocket(); });
}

bool VexaThreadedClientSocket::Start(const char* host, int port)
{
    const char* text = host != nullptr ? host : "";
    size_t length = std::strlen(text);
    if (length >= sizeof host_) {
        DebugHelper::App()->WriteLine("VexaThreadedClientSocket host too long (%d)",
                                      static_cast<int>(length));
        return false;
    }
    {
        ScopedLock<VexaLock> hold(lock_);
        std::memcpy(host_, text, length + 1);
        port_ = port;
    }
    if (worker_.ShouldRun())
        return true;
    if (!worker_.HasStopped()) {
        // A stopped thread still blocked in connect or recv: let it go now. It runs the connect
        // loop again once its pass has ended (Start never waits for it, which may take as long
        // as a resolver or a receiver takes), so until it has connected anew the socket does
        // not count as connected.
        WakeSocket();
        connected_.Set(false);
    }
    worker_.Start([this] { ConnectThread(); });
    return true;
}

bool VexaThreadedClientSocket::Stop()
{
    worker_.Shutdown(false);
    return true;
}

bool VexaThreadedClientSocket::SendData(const char* bytes, int count)
{
    if (count < 0 || (bytes == nullptr && count > 0))
        return false;
    ScopedLock<VexaLock> sending(sendLock_);
    int fd;
    {
        ScopedLock<VexaLock> hold(lock_);
        fd = socket_;
    }
    if (fd == SocketOps::None || !connected_.Get())
        return false;
    // The descriptor cannot be closed meanwhile: closing takes the send lock.
    return SocketOps::SendAll(fd, bytes, count);
}

void VexaThreadedClientSocket::WakeSocket()
{
    ScopedLock<VexaLock> hold(lock_);
    if (socket_ != SocketOps::None)
        SocketOps::ShutdownBoth(socket_);
}

void VexaThreadedClientSocket::CloseSocket()
{
    ScopedLock<VexaLock> sending(sendLock_);
    ScopedLock<VexaLock> hold(lock_);
    SocketOps::Close(socket_);
    socket_ = SocketOps::None;
}

void VexaThreadedClientSocket::ConnectThread()
{
    while (worker_.ShouldRun()) {
        if (connected_.Get()) {
            ReceiveOnce();
            continue;
        }
        int lastError = 0;
        if (ConnectOnce(&lastError)) {
            connected_.Set(true);
            DebugHelper::App()->WriteLine("VexaThreadedClientSocket Connected");
            continue;
        }
        if (!worker_.ShouldRun())
            break;
        DebugHelper::App()->WriteLine("VexaThreadedClientSocket Not Connected %d", lastError);
        worker_.PauseWhileRunning(RetryAfterMS);
    }
    CloseSocket();
    connected_.Set(false);
}

bool VexaThreadedClientSocket::ConnectOnce(int* lastError)
{
    char host[HostCapacity];
    int port;
    {
        ScopedLock<VexaLock> hold(lock_);
        std::memcpy(host, host_, sizeof host);
        port = port_;
    }
    AddressList addresses;
    int resolved = addresses.Resolve(host, port, AF_UNSPEC);
    if (resolved != 0) {
        *lastError = resolved;
        return false;
    }
    for (const addrinfo* entry = addresses.First(); entry != nullptr; entry = entry->ai_next) {
        int fd = SocketOps::Open(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (fd < 0) {
            *lastError = SocketOps::LastError();
            DebugHelper::App()->WriteLine("Socket failed with error: %ld\n",
                                          static_cast<long>(*lastError));
            return false;
        }
        {
            ScopedLock<VexaLock> hold(lock_);
            socket_ = fd;   // from here on the destructor can wake the connect
        }
        // Checked after the store: a destructor that looked before it has cleared the flag.
        if (worker_.ShouldRun() &&
            SocketOps::ConnectWithTimeout(fd, entry->ai_addr, entry->ai_addrlen,
                                          ClientSocket::DefaultConnectTimeoutMS) == 0 &&
            SocketOps::SetNonBlocking(fd, false) == 0) {
            SocketOps::SetNoDelay(fd);
            SocketOps::SetSendTimeoutMs(fd, VexaSocket::DefaultSendTimeoutMS);
            return true;
        }
        *lastError = SocketOps::LastError();
        CloseSocket();
        if (!worker_.ShouldRun())
            return false;
    }
    return false;
}

void VexaThreadedClientSocket::ReceiveOnce()
{
    long got = SocketOps::Receive(socket_, buffer_.get(), receiveBufferBytes_, false);
    if (got > 0) {
        received_.Handle(buffer_.get(), static_cast<int>(got));
        return;
    }
    // 0 is the peer's close: reading again would answer 0 at once, for ever.
    connected_.Set(false);
    CloseSocket();
    worker_.PauseWhileRunning(RetryAfterMS);
}

} // namespace VexaCore
