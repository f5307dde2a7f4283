#pragma once

#include <sys/socket.h>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The system's thin layer over BSD sockets. Every function answers like the call it wraps
// (-1 with errno set on failure) unless stated otherwise, and keeps these rules:
// - every descriptor is created close-on-exec (socket and accept4 flags);
// - every send carries MSG_NOSIGNAL, so the library never touches the process's SIGPIPE
//   handling: a send to a closed peer fails with EPIPE instead of killing the host;
// - EINTR is retried inside, so callers see only real outcomes;
// - "no socket" is -1 (descriptor 0 is a valid socket when stdin is closed).
// ShutdownBoth is how one thread wakes another blocked in accept, connect or recv on the same
// socket: the blocked call returns and the socket stays open until its owner closes it.
class VEXA_API SocketOps
{
public:
    static constexpr int None = -1;

    // A TCP socket of the family (AF_INET, AF_INET6), close-on-exec, blocking.
    static int OpenTcp(int family);
    // socket(2) with the given family, type and protocol, adding SOCK_CLOEXEC.
    static int Open(int family, int type, int protocol);
    // Closes fd and keeps errno as it was; -1 is ignored.
    static void Close(int fd);
    static int ShutdownBoth(int fd);

    // ioctl FIONBIO: 0 on success, -1 on failure.
    static int SetNonBlocking(int fd, bool on);
    static int SetNoDelay(int fd);
    static int SetReuseAddress(int fd);
    // SO_SNDTIMEO; a non-positive ms means no limit.
    static int SetSendTimeoutMs(int fd, int ms);

    // One send(2) with MSG_NOSIGNAL added to flags.
    static long Send(int fd, const void* bytes, long count, int flags);
    // Sends every byte on a blocking socket, going on after partial sends; false on the first
    // error or time-out (SO_SNDTIMEO), without retrying. A count of 0 makes one 0-byte send.
    static bool SendAll(int fd, const void* bytes, long count);
    // One recv(2); with dontWait it never blocks (MSG_DONTWAIT).
    static long Receive(int fd, void* buffer, long size, bool dontWait);

    // poll(2) for one event (POLLIN or POLLOUT) up to ms (negative: no limit); answers the
    // revents seen, 0 on time-out, -1 on failure.
    static int WaitFor(int fd, short events, int ms);

    // accept4 with SOCK_CLOEXEC, plus SOCK_NONBLOCK when nonBlocking.
    static int Accept(int listenFd, bool nonBlocking);

    // Binds to an IPv4 address given as numeric text (nullptr: every local address) and port;
    // text that is no IPv4 address fails with EINVAL.
    static int BindIPv4(int fd, const char* address, int port);
    static int Listen(int fd, int backlog);
    // The local port of a bound socket, -1 on failure.
    static int LocalPort(int fd);

    // Connects fd to the address within timeoutMs (non-positive: no limit of our own): a
    // non-blocking connect, poll for writability, then SO_ERROR. The socket is left
    // non-blocking. 0 on success; -1 with errno on failure, ETIMEDOUT when the time ran out.
    // ShutdownBoth from another thread ends the wait with a failure.
    static int ConnectWithTimeout(int fd, const sockaddr* address, socklen_t length, int timeoutMs);

    // errno of the calling thread.
    static int LastError();
};

} // namespace VexaCore::Platform
