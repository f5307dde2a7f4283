#include "remote/net/VexaSocket.h"

#include <cerrno>
#include <poll.h>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "platform/net/SocketOps.h"

namespace VexaCore {

using Platform::SocketOps;

VexaSocket::VexaSocket() : VexaSocket(SocketOps::None, false, true) {}

VexaSocket::VexaSocket(int handle, bool connected, bool sendKeepAliveBang)
    : handle_(handle), connected_(connected), sendKeepAliveBang_(sendKeepAliveBang)
{
}

VexaSocket::~VexaSocket() = default;

void VexaSocket::SetSendTimeoutMS(int ms)
{
    if (ms > 0)
        sendTimeoutMs_ = ms;
}

void VexaSocket::Attach(int handle)
{
    handle_ = handle;
    connected_ = true;
    peerClosed_ = false;
    sinceSend_.Reset();
}

int VexaSocket::Detach()
{
    if (!connected_)
        return SocketOps::None;
    int handle = handle_;
    handle_ = SocketOps::None;
    connected_ = false;
    return handle;
}

bool VexaSocket::SendData(const char* bytes, int count)
{
    if (!connected_)
        return false;
    if (count < 0 || (bytes == nullptr && count > 0))
        return false;
    if (count > BigMessageBytes)
        DebugHelper::App()->WriteLine("Big Message! %d", count);

    // Non-blocking sends whatever mode the descriptor is in, so that the stall limit holds.
    int sent = 0;
    int failures = 0;
    StopWatch stalled;
    for (;;) {
        long result = SocketOps::Send(handle_, bytes + sent, count - sent, MSG_DONTWAIT);
        if (result >= 0) {
            sent += static_cast<int>(result);
            failures = 0;
            stalled.Reset();
            if (sent >= count)
                break;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            int left = sendTimeoutMs_ - stalled.EllapsedMS();
            // A wait that runs out means no byte was taken for the whole limit.
            if (left <= 0 || SocketOps::WaitFor(handle_, POLLOUT, left) == 0)
                return GiveUp(-1);
            continue;
        }
        DebugHelper::App()->WriteLine("--SEND FAILED!! %d", -1);
        ThreadSleeper::SleepMS(SendRetryPauseMS);
        if (++failures >= SendAttempts)
            return GiveUp(-1);
    }

    if (count > BigMessageBytes)
        DebugHelper::App()->WriteLine("Big Message Sent!!");
    sinceSend_.Reset();
    return true;
}

bool VexaSocket::GiveUp(int lastResult)
{
    DebugHelper::App()->WriteLine("Send Failed: (%d): \r\n", lastResult);
    DebugHelper::App()->WriteLine("Disconnected (%d) %d: \r\n", handle_, lastResult);
    SocketOps::Close(handle_);
    handle_ = SocketOps::None;
    connected_ = false;
    return false;
}

void VexaSocket::Cycle()
{
    if (!connected_)
        return;

    if (sinceSend_.EllapsedMS() > KeepAliveAfterMS) {
        bool sent = sendKeepAliveBang_ ? SendData("!", 1) : SendData("", 0);
        if (!sent)
            return;   // given up: the socket is closed by now
        sinceSend_.Reset();
    }

    if (!buffer_)
        buffer_.reset(new char[ReceiveBufferBytes]);
    // A receiver may shut the socket down while it handles a run of bytes.
    while (connected_) {
        long got = SocketOps::Receive(handle_, buffer_.get(), ReceiveBufferBytes, true);
        if (got < 0)
            break;   // nothing more waiting now, or an error that the next send will meet
        if (got == 0) {
            peerClosed_ = true;
            break;
        }
        received_.Handle(buffer_.get(), static_cast<int>(got));
    }
}

void VexaSocket::Drain()
{
    // Bounded, so that a peer that never stops sending cannot hold the close up.
    char scrap[65536];
    long left = ReceiveBufferBytes;
    while (left > 0) {
        long got = SocketOps::Receive(handle_, scrap, sizeof scrap, true);
        if (got <= 0)
            break;
        left -= got;
    }
}

bool VexaSocket::WaitReadable(int ms) const
{
    if (!connected_)
        return false;
    return SocketOps::WaitFor(handle_, POLLIN, ms) != 0;
}

void VexaSocket::Shutdown()
{
    if (!connected_)
        return;
    Drain();
    SocketOps::Close(handle_);
    handle_ = SocketOps::None;
    connected_ = false;
}

} // namespace VexaCore
