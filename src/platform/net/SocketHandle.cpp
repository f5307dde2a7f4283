/*
 * Passes ownership of a descriptor between handles, closing the one it replaces.
 */
#include "platform/net/SocketHandle.h"

#include "platform/net/SocketOps.h"

namespace VexaCore::Platform {

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int SocketHandle::Release()
{
    int fd = fd_;
    fd_ = None;
    return fd;
}

void SocketHandle::Reset(int fd)
{
    // Resetting to the descriptor already held must not close it, or fd_ would name a closed
    // socket.
    if (fd_ != None && fd_ != fd)
        SocketOps::Close(fd_);
    fd_ = fd;
}

} // namespace VexaCore::Platform
