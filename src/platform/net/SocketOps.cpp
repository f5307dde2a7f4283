#include "platform/net/SocketOps.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace VexaCore::Platform {

namespace {

// Whole milliseconds until deadline on the real monotonic clock (the library's counter can be
// replaced by tests, and a frozen counter must not turn a bounded wait into an endless one),
// rounded up: a wait cut to the millisecond below would end up to a millisecond before its
// time-out.
int MsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

int SetIntOption(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value);
}

}   // namespace

int SocketOps::OpenTcp(int family)
{
    return Open(family, SOCK_STREAM, IPPROTO_TCP);
}

int SocketOps::Open(int family, int type, int protocol)
{
    return socket(family, type | SOCK_CLOEXEC, protocol);
}

void SocketOps::Close(int fd)
{
    if (fd == None)
        return;
    int saved = errno;
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    close(fd);
    errno = saved;
}

int SocketOps::ShutdownBoth(int fd)
{
    return shutdown(fd, SHUT_RDWR);
}

int SocketOps::SetNonBlocking(int fd, bool on)
{
    int value = on ? 1 : 0;
    return ioctl(fd, FIONBIO, &value);
}

int SocketOps::SetNoDelay(int fd)
{
    return SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

int SocketOps::SetReuseAddress(int fd)
{
    return SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

int SocketOps::SetSendTimeoutMs(int fd, int ms)
{
    timeval limit{};
    if (ms > 0) {
        limit.tv_sec = ms / 1000;
        limit.tv_usec = (ms % 1000) * 1000;
    }
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

long SocketOps::Send(int fd, const void* bytes, long count, int flags)
{
    for (;;) {
        long sent = send(fd, bytes, static_cast<size_t>(count), flags | MSG_NOSIGNAL);
        if (sent >= 0 || errno != EINTR)
            return sent;
    }
}

bool SocketOps::SendAll(int fd, const void* bytes, long count)
{
    const char* next = static_cast<const char*>(bytes);
    long left = count;
    do {
        long sent = Send(fd, next, left, 0);
        if (sent < 0)
            return false;   // an error, or SO_SNDTIMEO ran out (EAGAIN)
        next += sent;
        left -= sent;
    } while (left > 0);
    return true;
}

long SocketOps::Receive(int fd, void* buffer, long size, bool dontWait)
{
    for (;;) {
        long got = recv(fd, buffer, static_cast<size_t>(size), dontWait ? MSG_DONTWAIT : 0);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int SocketOps::WaitFor(int fd, short events, int ms)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        const int wait = ms < 0 ? ms : MsUntil(deadline);
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, wait);
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int SocketOps::Accept(int listenFd, bool nonBlocking)
{
    int flags = SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, flags);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int SocketOps::BindIPv4(int fd, const char* address, int port)
{
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address != nullptr && inet_pton(AF_INET, address, &local.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

int SocketOps::Listen(int fd, int backlog)
{
    return listen(fd, backlog);
}

int SocketOps::LocalPort(int fd)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    errno = EAFNOSUPPORT;
    return -1;
}

int SocketOps::ConnectWithTimeout(int fd, const sockaddr* address, socklen_t length, int timeoutMs)
{
    if (SetNonBlocking(fd, true) != 0)
        return -1;
    if (connect(fd, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return -1;

    // The outcome arrives as writability; an interrupted connect carries on in the background
    // and is collected the same way.
    int revents = WaitFor(fd, POLLOUT, timeoutMs > 0 ? timeoutMs : -1);
    if (revents < 0)
        return -1;
    if (revents == 0) {
        errno = ETIMEDOUT;
        return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return -1;
    if (error != 0) {
        errno = error;
        return -1;
    }
    // A socket woken by ShutdownBoth may report no error; only a known peer means connected.
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return -1;
    return 0;
}

int SocketOps::LastError()
{
    return errno;
}

}   // namespace VexaCore::Platform
