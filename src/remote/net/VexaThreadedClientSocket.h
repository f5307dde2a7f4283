#pragma once

#include <memory>

#include "VexaExport.h"
#include "core/deferred/ISmartHandler.h"
#include "core/deferred/SmartHandler.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "remote/message/BytesHandler.h"
#include "remote/message/IBytesReceiver.h"
#include "remote/message/IBytesSender.h"

namespace VexaCore {

// A TCP client on a thread of its own, offered to hosts. While running, the thread connects
// (the host's addresses from getaddrinfo in order, each within ClientSocket's connect time-out),
// then reads and hands every run of bytes to the received-bytes list, on that thread. After a
// failed connect, and after a connection ends (the peer closed or an error), it waits
// RetryAfterMS before it connects again, so a peer that accepts and closes sees at most one
// connection a second.
//
// Stop only clears the running flag: a blocked connect or read keeps waiting and the thread
// ends when it returns. Destruction wakes the thread (shutdown of its socket, and its wake-up
// event for the waits between attempts) and waits for it without limit, reporting the wait
// about once a second. No thread is ever killed.
//
// Ownership: the receive buffer (4,000,000 bytes, never zero-filled), the list and the socket
// are the object's. The class lock guards the host, the port and the descriptor; a second lock
// is held around each send and around the close, so a send never meets a descriptor that is
// being closed.
class VEXA_API VexaThreadedClientSocket : public IBytesSender, public IBytesReceiver
{
public:
    static constexpr int HostCapacity = 100;
    static constexpr int ReceiveBufferBytes = 4000000;
    static constexpr int RetryAfterMS = 1000;

    VexaThreadedClientSocket();
    ~VexaThreadedClientSocket();
    VexaThreadedClientSocket(const VexaThreadedClientSocket&) = delete;
    VexaThreadedClientSocket& operator=(const VexaThreadedClientSocket&) = delete;

    // Keeps host and port, sets running and starts the connect thread unless it runs; true.
    // A host longer than 99 characters is refused, never cut: it is logged and nothing starts
    // (false). Never waits: after a Stop whose thread is still busy (blocked in connect or
    // recv, resolving, or inside a receiver), that thread is woken and, once its pass has
    // ended, connects again to the host and port now kept (Connected() is false until then).
    bool Start(const char* host, int port);
    // Clears running; true.
    bool Stop();

    // Sends every byte, from any thread: false when not connected, on an error, or when no
    // byte is accepted for VexaSocket::DefaultSendTimeoutMS. Never retries.
    bool SendData(const char* bytes, int count) override;
    // Receivers may join and leave from any thread while the connect thread delivers; one
    // added meanwhile gets every run of bytes that arrives after its Add (see BytesHandler).
    IBytesHandler* BytesReceived() override { return &received_; }
    ISmartHandler<bool>* Connected() { return &connected_; }
    bool IsConnected() const { return connected_.Get(); }

private:
    void ConnectThread();
    bool ConnectOnce(int* lastError);
    void ReceiveOnce();
    void CloseSocket();
    void WakeSocket();

    char host_[HostCapacity];
    int port_ = 0;
    int socket_;
    int receiveBufferBytes_ = ReceiveBufferBytes;
    std::unique_ptr<char[]> buffer_;
    BytesHandler received_;
    VexaWorker worker_;   // the running flag and the connect thread
    SmartHandler<bool> connected_;
    mutable VexaLock lock_;
    VexaLock sendLock_;
};

} // namespace VexaCore
