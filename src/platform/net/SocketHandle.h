#pragma once

#include "VexaExport.h"

namespace VexaCore::Platform {

// Owns one socket descriptor for a scope: closes it on destruction unless it was released.
// Used on the set-up paths (listeners, connect attempts), so that every early return closes
// what it opened; the classes that keep a socket for longer hold the plain number.
class VEXA_API SocketHandle
{
public:
    static constexpr int None = -1;

    SocketHandle() = default;
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle() { Reset(); }
    SocketHandle(SocketHandle&& other) noexcept : fd_(other.Release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    int Get() const { return fd_; }
    bool IsValid() const { return fd_ != None; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes the descriptor held (keeping errno as it was) and holds fd instead.
    void Reset(int fd = None);

private:
    int fd_ = None;
};

} // namespace VexaCore::Platform
