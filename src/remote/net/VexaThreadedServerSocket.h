#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "VexaExport.h"
#include "core/deferred/ISmartHandler.h"
#include "core/deferred/SmartHandler.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "remote/message/BytesHandler.h"
#include "remote/message/IBytesReceiver.h"
#include "remote/net/IVexaServerSocketClientAppManager.h"
#include "remote/net/IVexaSocketDevice.h"

namespace VexaCore {

// A TCP server on threads, offered to hosts: an accept thread listens on the port (every local
// address, backlog 5; a failed listen is tried again after 1000 ms) and hands every client to
// the host's manager, and each client reads on a receive thread of its own.
//
// The manager (borrowed) hears ClientAdded on the accept thread, before the client's receive
// thread starts, and ClientRemoved on the client's receive thread when the peer closes or the
// connection fails. Right after ClientRemoved the client logs "VexaThreadedSocketClient
// Shutdown %d", closes its socket and deletes itself: the host must not use a client after
// ClientRemoved returns.
//
// Stop only clears the running flag: a blocked accept keeps waiting and the thread ends when
// it returns; a client it accepts then is still served (added, read, removed) until the peer
// closes or the server is destroyed. Destruction does not wait for the accept: it wakes the
// accept thread (shutdown of the listener), ends every client still alive and returns only
// once each of them has called ClientRemoved and deleted itself, so the manager may be deleted
// right after. No thread is ever killed; the waits have no limit and are reported about once a
// second.
class VEXA_API VexaThreadedServerSocket
{
public:
    // One client. Created by the accept thread; deletes itself when its connection ends.
    class VEXA_API VexaThreadedSocketClient final : public IVexaSocketDevice, public IBytesReceiver
    {
    public:
        static constexpr int ReceiveBufferBytes = 4000000;

        // Sends every byte, from any thread; false at once when the connection has ended, and
        // false on an error or when no byte is accepted for VexaSocket::DefaultSendTimeoutMS.
        // Never retries.
        bool SendData(const char* bytes, int count) override;
        int GetSocket() const override { return socket_; }
        // Receivers join before the first bytes are read when they join in ClientAdded; they
        // are called on the receive thread. They may also join and leave later, from any
        // thread, while bytes arrive (see BytesHandler).
        IBytesHandler* BytesReceived() override { return &received_; }
        ISmartHandler<bool>* Connected() { return &connected_; }

    private:
        friend class VexaThreadedServerSocket;

        VexaThreadedSocketClient(int socket, IVexaServerSocketClientAppManager* manager,
                                 VexaThreadedServerSocket* server);
        ~VexaThreadedSocketClient();
        VexaThreadedSocketClient(const VexaThreadedSocketClient&) = delete;
        VexaThreadedSocketClient& operator=(const VexaThreadedSocketClient&) = delete;

        void ReceiveThread();
        void Finish();

        int socket_;
        IVexaServerSocketClientAppManager* manager_;
        int receiveBufferBytes_ = ReceiveBufferBytes;
        std::unique_ptr<char[]> buffer_;
        BytesHandler received_;
        // The receive thread's worker belongs to the server (a thread cannot join itself,
        // and the client deletes itself on that thread).
        SmartHandler<bool> connected_;
        VexaLock lock_;   // held around every send and the close
        VexaThreadedServerSocket* server_;
    };

    explicit VexaThreadedServerSocket(IVexaServerSocketClientAppManager* manager);
    ~VexaThreadedServerSocket();
    VexaThreadedServerSocket(const VexaThreadedServerSocket&) = delete;
    VexaThreadedServerSocket& operator=(const VexaThreadedServerSocket&) = delete;

    // Keeps the port, sets running and starts the accept thread unless it runs; true. Never
    // waits: after a Stop whose thread is still blocked in accept, that thread is woken and,
    // once it has closed its listener, listens again on the port now kept (Listening() is false
    // until then).
    bool Start(int port);
    // Clears running; true.
    bool Stop();

    // The port listened on (the ephemeral one for port 0), the port asked for otherwise.
    int GetPort() const;
    // True while the accept thread holds a listening socket.
    ISmartHandler<bool>* Listening() { return &listening_; }

private:
    void AcceptThread();
    void AcceptOne();
    void Unregister(VexaThreadedSocketClient* client);
    void WakeListener();

    int port_ = 0;
    int listenSocket_;
    IVexaServerSocketClientAppManager* manager_;
    VexaWorker worker_;   // the running flag and the accept thread
    std::atomic<bool> closing_{false};   // set by the destructor: accepted clients are closed
    SmartHandler<bool> listening_;
    mutable VexaLock lock_;   // guards the listening socket, the port and the client lists
    std::vector<VexaThreadedSocketClient*> clients_;            // alive, not yet unregistered
    std::vector<std::unique_ptr<VexaWorker>> clientWorkers_;    // their receive threads
};

} // namespace VexaCore
