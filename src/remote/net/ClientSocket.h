#pragma once

#include "VexaExport.h"
#include "core/time/StopWatch.h"
#include "remote/net/IVexaSocket.h"
#include "remote/net/VexaSocket.h"

namespace VexaCore {

struct NetTestAccess;

// The client end of the remote link: a VexaSocket (held by value) that connects itself to a
// host and port, at most once a second. The very first attempt of the process is not
// throttled; after that each ClientSocket tries at most once per ReconnectAfterMS, however
// often it is cycled, and every attempt (successful or not) restarts its throttle.
//
// An attempt resolves the host (first IPv4 address), connects without blocking for longer than
// the connect time-out (DefaultConnectTimeoutMS), probes the connection with a 0-byte send and
// hands the descriptor to the embedded socket. A failed attempt leaves no descriptor open.
//
// The descriptor is closed exactly once: by the embedded socket when its sends give up, or
// here in Shutdown and in the destructor while the embedded socket is still connected.
// Nothing here locks; the owner (the remote wrapper, under its lock) uses it from one thread at
// a time. Hosts longer than 99 characters are refused, never cut (a cut host would be another
// host): the host stays empty and attempts fail without resolving anything.
class VEXA_API ClientSocket : public IVexaSocket
{
public:
    static constexpr int HostCapacity = 100;
    static constexpr int ReconnectAfterMS = 1000;
    static constexpr int DefaultConnectTimeoutMS = 20000;

    // Empty host, port 0, not connected.
    ClientSocket();
    // Takes host and port, then AttemptConnect.
    ClientSocket(const char* host, int port);
    ~ClientSocket() override;
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Takes host and port, then AttemptConnect.
    void Set(const char* host, int port);

    bool SendData(const char* bytes, int count) override { return socket_.SendData(bytes, count); }
    // AttemptConnect, and when connected the embedded socket's Cycle.
    void Cycle() override;
    bool IsConnected() const override { return socket_.IsConnected(); }
    // The embedded socket's view: a read has seen the peer's orderly close (Attach clears it).
    bool PeerClosed() const { return socket_.PeerClosed(); }
    // The embedded socket's wait for input.
    bool WaitReadable(int ms) const { return socket_.WaitReadable(ms); }
    IBytesHandler* BytesReceived() override { return socket_.BytesReceived(); }

    // True when connected, connecting now when the throttle allows (see above).
    bool AttemptConnect();
    // When connected: drops the input still waiting, closes the socket (an orderly end for the
    // peer) and marks it not connected.
    void Shutdown();

    void SetConnectTimeoutMS(int ms);
    // The embedded socket's send time-out.
    void SetSendTimeoutMS(int ms) { socket_.SetSendTimeoutMS(ms); }
    const char* GetHost() const { return host_; }
    int GetPort() const { return port_; }

private:
    friend struct NetTestAccess;

    void TakeHost(const char* host, int port);
    bool ConnectOnce();

    char host_[HostCapacity];
    int port_ = 0;
    int handle_;
    VexaSocket socket_;
    StopWatch throttle_;
    int connectTimeoutMs_ = DefaultConnectTimeoutMS;
};

} // namespace VexaCore
