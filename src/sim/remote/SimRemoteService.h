#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/remote/SimRemoteAction.h"
#include "sim/remote/SimRemoteRecords.h"

namespace VexaSim {

// One request as a handler sees it.
struct SimRemoteCall
{
    int connection;
    int classId;
    int methodId;
    const std::vector<uint8_t>& payload;
};

// Answers a request: a reply payload, or no reply (std::nullopt). Runs on the service's thread
// and must not block; it may set the device count, but not call the service's queued controls
// (SendRaw, DisconnectAll, Pause, Resume), which would wait for the thread it runs on.
using SimRemoteHandler =
    std::function<std::optional<std::vector<uint8_t>>(const SimRemoteCall& call)>;

// A remote camera service in-process, for tests and the example host's simulated mode. It
// listens on 127.0.0.1 (an ephemeral port unless told otherwise) with the system's own
// ServerSocket, cycled about every millisecond on the service's own thread. Only that thread
// touches the server: the controls that act on connections are queued to it and return once
// it has run them.
//
// It reads requests with a strict codec of its own that shares no code with the system's
// message classes, so it cannot confirm their mistakes, and records everything: requests with
// their arrival times, "!" keep-alives per connection, violations, and connection events.
//
// Answers: method 214 (the device-count poll) answers the device count as an int32; every other
// method gets no reply and is recorded as unhandled until a handler is set for it. A reply is
// "#", the request's ClassID and MethodID, NmrBytes and the payload (int32 little-endian), then
// "\r\n", sent in one piece. Scripts change what the next requests get (see Script).
//
// Connections are closed after their waiting input has been read, so the close reaches the
// peer as an orderly end rather than a reset. A peer that closes is recorded and its
// connection shut down.
class SimRemoteService
{
public:
    static constexpr int DeviceCountMethod = 214;
    static constexpr int AnyMethod = -1;

    SimRemoteService();
    // Stops first.
    ~SimRemoteService();
    SimRemoteService(const SimRemoteService&) = delete;
    SimRemoteService& operator=(const SimRemoteService&) = delete;

    // Listens on 127.0.0.1:port (0: ephemeral; a restart may pass the previous Port()) and
    // starts the thread; false when the port cannot be bound. True at once when running.
    bool Start(int port = 0);
    // The port listened on (kept after Stop, for a restart).
    int Port() const;
    bool IsRunning() const;
    // Ends the thread and destroys the server: every client sees its connection close.
    void Stop();

    void SetDeviceCount(int count);
    int DeviceCount() const;
    // Answers methodId with handler from now on (an empty handler removes it). A handler for
    // 214 replaces the device-count answer.
    void SetHandler(int methodId, SimRemoteHandler handler);

    // Acts on the next `times` requests of methodId (AnyMethod: of any method; a negative
    // times: on every one from now on). Scripts apply in the order given, the first matching
    // one to each request. A script acts on the reply the request would get; a request that
    // would get none is treated as having an empty payload, so every action works for every
    // method.
    void Script(int methodId, SimRemoteAction action, int times = 1);
    void ClearScripts();

    // Queued to the service's thread (nothing happens while it is not running).
    // These bytes to every connection.
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Closes every connection.
    void DisconnectAll();
    // While paused the service neither accepts, reads nor answers, so a client's sends back
    // up; Resume carries on where it stopped.
    void Pause();
    void Resume();

    // Recordings; all thread-safe.
    std::vector<SimRemoteRequest> Requests() const;
    std::vector<SimRemoteRequest> Unhandled() const;
    size_t RequestCount() const;
    int KeepAlives() const;
    int KeepAlives(int connection) const;
    std::vector<SimRemoteViolation> Violations() const;
    std::vector<SimRemoteEvent> Events() const;
    std::vector<SimRemoteReply> Replies() const;
    int ConnectionsAccepted() const;
    int ConnectionsRemoved() const;
    void ClearRecords();

    // Wait until at least count have been recorded; false after timeoutMs without.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    bool WaitForConnections(int count, int timeoutMs) const;
    bool WaitForRemoved(int count, int timeoutMs) const;
    bool WaitForKeepAlives(int count, int timeoutMs) const;
    bool WaitForViolations(size_t count, int timeoutMs) const;
    bool WaitForReplies(size_t count, int timeoutMs) const;

    // For handlers: records a request whose payload the protocol does not allow (a wrong
    // length or layout for its method), as a violation of the connection with this reason.
    void ReportViolation(const SimRemoteCall& call, const char* reason);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace VexaSim
