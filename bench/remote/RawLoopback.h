// A physical reference of the remote link's data paths: the same request and reply bytes between
// two plain TCP sockets on loopback, with no library code, and the frames the benchmarks send.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VexaBench {

// A reply frame of ClassID 1 for methodId with payloadBytes of payload (a mark every 4 KiB).
inline std::vector<uint8_t> ReplyFrame(int methodId, int payloadBytes)
{
    std::vector<uint8_t> frame(static_cast<size_t>(payloadBytes) + 15);
    auto put = [&](size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i)
            frame[at + static_cast<size_t>(i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    };
    frame[0] = '#';
    put(1, 1);
    put(5, methodId);
    put(9, payloadBytes);
    for (size_t i = 13; i < frame.size() - 2; i += 4096)
        frame[i] = static_cast<uint8_t>(i);
    frame[frame.size() - 2] = '\r';
    frame[frame.size() - 1] = '\n';
    return frame;
}

// Two plain TCP sockets on loopback with the link's socket options (no delay): a peer thread
// answers every 15-byte request on one with the prepared reply, and Exchange sends a request
// on the other and reads the reply the way the link's socket does (non-blocking reads of up
// to 4,000,000 bytes, polled), but straight into one buffer: no parser, no second copy.
class RawLoopback
{
public:
    explicit RawLoopback(std::vector<uint8_t> reply)
        : reply_(std::move(reply)), received_(reply_.size())
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Close(listener);
            return;
        }
        near_ = socket(AF_INET, SOCK_STREAM, 0);
        if (near_ >= 0 && connect(near_, reinterpret_cast<sockaddr*>(&address), length) == 0)
            far_ = accept(listener, nullptr, nullptr);
        Close(listener);
        if (far_ < 0)
            return;
        const int on = 1;
        setsockopt(near_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(far_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        peer_ = std::thread([this] { Serve(); });
    }
    ~RawLoopback()
    {
        if (near_ >= 0)
            shutdown(near_, SHUT_RDWR);   // the peer's next read ends
        if (peer_.joinable())
            peer_.join();
        Close(near_);
        Close(far_);
    }
    RawLoopback(const RawLoopback&) = delete;
    RawLoopback& operator=(const RawLoopback&) = delete;

    bool IsOpen() const { return peer_.joinable(); }

    bool Exchange()
    {
        uint8_t request[15] = {'#'};
        if (!SendAll(near_, request, sizeof request))
            return false;
        for (size_t at = 0; at < received_.size();) {
            const size_t want = std::min<size_t>(received_.size() - at, ReadBytes);
            const ssize_t n = recv(near_, received_.data() + at, want, MSG_DONTWAIT);
            if (n > 0)
                at += static_cast<size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
        return true;
    }

private:
    static constexpr size_t ReadBytes = 4000000;   // the link socket's receive buffer

    static void Close(int fd)
    {
        if (fd >= 0)
            close(fd);
    }
    static bool SendAll(int fd, const uint8_t* bytes, size_t count)
    {
        for (size_t at = 0; at < count;) {
            const ssize_t n = send(fd, bytes + at, count - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    static bool ReceiveAll(int fd, uint8_t* bytes, size_t count)
    {
        for (size_t at = 0; at < count;) {
            const ssize_t n = recv(fd, bytes + at, count - at, 0);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    void Serve()
    {
        uint8_t request[15];
        while (ReceiveAll(far_, request, sizeof request) &&
               SendAll(far_, reply_.data(), reply_.size())) {
        }
    }

    std::vector<uint8_t> reply_;
    std::vector<uint8_t> received_;
    int near_ = -1;
    int far_ = -1;
    std::thread peer_;
};

}   // namespace VexaBench
