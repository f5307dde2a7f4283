#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted TCP peer in plain POSIX, independent of the library's socket layer, so that the
// library's sockets are checked against something that cannot share their mistakes. Everything
// runs on 127.0.0.1 with ephemeral ports. Descriptors are close-on-exec like the library's, so
// that the descriptor scans of the tests see only close-on-exec sockets.
namespace VexaTest {

using RawBytes = std::vector<uint8_t>;

namespace Raw {
// "23 01 0d 0A" -> bytes (blanks between pairs are optional).
RawBytes Hex(const std::string& text);
// Bytes as upper-case pairs separated by blanks.
std::string ToHex(const RawBytes& bytes);
RawBytes Text(const std::string& text);
RawBytes Concat(std::initializer_list<RawBytes> parts);
// A frame of the remote protocol, built byte by byte here: "#", the ids and the length as
// 32-bit little-endian values, the payload, "\r\n".
RawBytes Frame(int32_t classId, int32_t methodId, const RawBytes& payload);
RawBytes Int32(int32_t value);
} // namespace Raw

// One connected socket: sends scripts, reads synchronously or records in the background,
// closes with a FIN or a reset.
class RawConnection
{
public:
    struct Chunk
    {
        std::chrono::steady_clock::time_point time;
        RawBytes bytes;
    };

    // Connects to 127.0.0.1:port; null when no connection was made within timeoutMs.
    static std::unique_ptr<RawConnection> Connect(int port, int timeoutMs = 5000);

    explicit RawConnection(int fd);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    int Fd() const { return fd_; }
    // The port of the far end.
    int PeerPort() const;

    // Blocking send of every byte (MSG_NOSIGNAL); false on an error.
    bool Send(const RawBytes& bytes);
    bool Send(const std::string& text) { return Send(Raw::Text(text)); }

    // Synchronous reading (only while no recorder runs). Reads until n bytes came, the peer
    // closed, or timeoutMs passed; answers what came.
    RawBytes ReadExactly(size_t n, int timeoutMs);
    // Reads until the peer closes (EOF or reset) or timeoutMs passes; Ended() tells which.
    RawBytes ReadUntilClosed(int timeoutMs);
    // True when nothing at all arrives within ms (the peer neither sent nor closed).
    bool NothingArrivesWithin(int ms);

    // Background reading: a thread reads in chunks of up to chunkSize and records each chunk
    // with its arrival time (record = false keeps only the count, for large volumes).
    void StartRecording(size_t chunkSize = 65536, bool record = true);
    // Stops the recorder (the socket stays open and unread data backs up).
    void StopReading();
    bool WaitForBytes(size_t n, int timeoutMs);
    // Waits until the recorder saw the end of the stream (EOF or reset).
    bool WaitForEnd(int timeoutMs);
    RawBytes Bytes() const;
    std::vector<Chunk> Chunks() const;
    size_t ByteCount() const;

    // Set by either reader when the stream ended: EOF (orderly close) or a reset.
    bool SawEof() const;
    bool SawReset() const;
    bool Ended() const { return SawEof() || SawReset(); }

    // Makes the kernel buffer for incoming data small, so that a peer's sends back up early.
    void SetReceiveBuffer(int bytes);
    // Orderly close (FIN).
    void Close();
    // Abortive close: SO_LINGER 0, so the close sends a reset.
    void Reset();

private:
    void RecordLoop(size_t chunkSize, bool record);
    void NoteEnd(long result, int error);

    int fd_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Chunk> chunks_;
    size_t count_ = 0;
    bool eof_ = false;
    bool reset_ = false;
    bool stopReading_ = false;
    int wakePipe_[2] = {-1, -1};
    std::thread recorder_;
};

// A listening socket on 127.0.0.1 with an ephemeral port.
class RawListener
{
public:
    // Binds an ephemeral port and listens at once; with listenNow false the port is only bound,
    // so connects to it are refused until StartListening.
    explicit RawListener(int backlog = 5, bool listenNow = true);
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int Port() const { return port_; }
    int Fd() const { return fd_; }
    bool IsListening() const { return listening_; }
    bool StartListening();

    // The next connection, or null when none came within timeoutMs.
    std::unique_ptr<RawConnection> Accept(int timeoutMs = 5000);
    // Fills the accept queue with connections that are never accepted, so that the kernel
    // drops further connection requests and a connect to this port hangs.
    void FillBacklog();
    void Close();

private:
    int fd_ = -1;
    int port_ = 0;
    int backlog_;
    bool listening_ = false;
    std::vector<int> fillers_;
};


} // namespace VexaTest
