#pragma once

#include <atomic>
#include <memory>

#include "VexaExport.h"
#include "core/time/StopWatch.h"
#include "remote/message/BytesHandler.h"
#include "remote/net/IVexaSocket.h"

namespace VexaCore {

struct NetTestAccess;

// One connected TCP socket, polled: nothing here runs a thread or takes a lock, and the owner
// uses the socket from one thread at a time.
//
// SendData sends every byte before it answers true: partial sends go on, interrupted ones are
// repeated, and a full send buffer is waited out with poll. It gives up when no byte has been
// accepted for the send time-out (DefaultSendTimeoutMS), or after ten hard errors in a row,
// each logged and followed by a 100 ms sleep. Giving up closes the socket.
//
// Cycle sends a keep-alive after more than 10,000 ms without a successful send ("!" on the
// client side; a 0-byte send, which no peer sees, on the server side), then reads until
// nothing more is waiting, handing each run of bytes to the received-bytes list. The bytes are
// valid only during the call. A peer that closes only ends the reading (PeerClosed() tells):
// the socket stays connected until a send fails.
//
// Ownership: the received-bytes list and the 4,000,000-byte receive buffer (allocated at the
// first read, never zero-filled) belong to the socket. The descriptor is closed by the socket
// only when a send gives up or in Shutdown; destruction leaves it open, because the owner that
// handed it over may still hold it.
class VEXA_API VexaSocket : public IVexaSocket
{
public:
    static constexpr int ReceiveBufferBytes = 4000000;
    static constexpr int KeepAliveAfterMS = 10000;
    static constexpr int DefaultSendTimeoutMS = 10000;
    static constexpr int SendAttempts = 10;
    static constexpr int SendRetryPauseMS = 100;
    static constexpr int BigMessageBytes = 1000;

    // Not connected.
    VexaSocket();
    // A socket already connected (the server side passes connected true and no "!").
    VexaSocket(int handle, bool connected, bool sendKeepAliveBang);
    ~VexaSocket() override;
    VexaSocket(const VexaSocket&) = delete;
    VexaSocket& operator=(const VexaSocket&) = delete;

    bool SendData(const char* bytes, int count) override;
    void Cycle() override;
    bool IsConnected() const override { return connected_; }
    IBytesHandler* BytesReceived() override { return &received_; }

    // Closes the socket, when connected, and marks it not connected. Input still waiting is
    // read and dropped first: closing over unread input would turn the close into a reset and
    // could destroy what the peer has not read yet.
    void Shutdown();
    // True once a read has seen the peer's orderly close. Only observes.
    bool PeerClosed() const { return peerClosed_; }
    // Waits up to ms milliseconds for input (or a close or error) to read; false at once when
    // not connected. Lets a reader wait for its reply instead of sleeping a fixed time.
    bool WaitReadable(int ms) const;
    // The time without progress after which a send gives up; non-positive values are ignored.
    void SetSendTimeoutMS(int ms);
    int GetSendTimeoutMS() const { return sendTimeoutMs_; }

    // The connecting side hands a freshly connected descriptor over and takes it back: Attach
    // marks the socket connected with handle; Detach marks it not connected and returns the
    // descriptor without closing it (-1 when not connected).
    void Attach(int handle);
    int Detach();

private:
    friend struct NetTestAccess;

    bool GiveUp(int lastResult);
    void Drain();

    int handle_;
    // Atomic: an owner may poll IsConnected from another thread while the socket is in use.
    std::atomic<bool> connected_;
    bool sendKeepAliveBang_;
    BytesHandler received_;
    StopWatch sinceSend_;
    bool peerClosed_ = false;
    int sendTimeoutMs_ = DefaultSendTimeoutMS;
    std::unique_ptr<char[]> buffer_;
};

} // namespace VexaCore
