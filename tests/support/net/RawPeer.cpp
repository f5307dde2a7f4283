/*
 * Builds byte sequences for the wire and plays a TCP peer on the loopback address with direct
 * socket calls. A RawListener hands each accepted descriptor to a new RawConnection, which owns it
 * from then on; Connect does the same for an outgoing one. Incoming bytes are read either on the
 * caller's thread or by a recorder thread, which stores them under a mutex and signals a condition
 * variable that the waiting methods sleep on. The two ways of reading compete for the same stream,
 * so the recorder has to be stopped before a synchronous read. A pipe wakes the recorder from its
 * endless poll when it must stop.
 */
#include "support/net/RawPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace VexaTest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever". Past the deadline it
// gives 0, so a loop still polls once without blocking and picks up data that is already there.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a non-blocking connect and waits up to ms for it; the descriptor on success, -1 (and
// the socket closed) otherwise.
int ConnectWithin(int port, int ms, bool keepPending, int* pending)
{
    // Non-blocking, so that connect returns at once and the wait can be bounded by poll.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = Loopback(port);
    int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // EINPROGRESS means the handshake is still under way. The socket turns writable when it
    // finishes, whether it succeeded or failed, so SO_ERROR has to tell the two apart.
    if (result != 0 && errno == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        if (poll(&entry, 1, ms) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            result = error == 0 ? 0 : -1;
        } else if (keepPending) {
            *pending = fd;
            // The unfinished socket stays open and now belongs to the caller, who finds it in
            // pending; -1 is still returned because no connection was made.
            return -1;
        }
    }
    if (result != 0) {
        close(fd);
        return -1;
    }
    // Back to blocking mode, which Send relies on to wait for buffer space instead of failing with
    // EAGAIN.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

namespace Raw {

RawBytes Hex(const std::string& text)
{
    RawBytes bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    // A digit left without its partner throws: "23 0" gives one byte and then fails here.
    if (!digits.empty())
        throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

std::string ToHex(const RawBytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

RawBytes Text(const std::string& text)
{
    return RawBytes(text.begin(), text.end());
}

RawBytes Concat(std::initializer_list<RawBytes> parts)
{
    RawBytes all;
    for (const RawBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Shifts the unsigned bits out lowest byte first, so the result does not depend on the host's byte
// order: 1000 (0x3E8) becomes E8 03 00 00, and -1 becomes FF FF FF FF.
RawBytes Int32(int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

// The length field counts the payload alone. Ids 1 and 2 with payload "hi" give 17 bytes: 23, 01
// 00 00 00, 02 00 00 00, 02 00 00 00, 68 69, 0D 0A.
RawBytes Frame(int32_t classId, int32_t methodId, const RawBytes& payload)
{
    return Concat({{'#'}, Int32(classId), Int32(methodId),
                   Int32(static_cast<int32_t>(payload.size())), payload, {'\r', '\n'}});
}

} // namespace Raw

// ---- RawConnection -----------------------------------------------------------------------

std::unique_ptr<RawConnection> RawConnection::Connect(int port, int timeoutMs)
{
    int fd = ConnectWithin(port, timeoutMs, false, nullptr);
    if (fd < 0)
        return nullptr;
    return std::make_unique<RawConnection>(fd);
}

// Takes ownership of fd, which the destructor closes unless Close or Reset did so before.
RawConnection::RawConnection(int fd) : fd_(fd)
{
    if (pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
}

RawConnection::~RawConnection()
{
    // The recorder uses both the socket and the pipe, so it must be joined before either is
    // closed; destroying a joinable std::thread would also end the process.
    StopReading();
    if (fd_ >= 0)
        close(fd_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
}

int RawConnection::PeerPort() const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return -1;
    return ntohs(peer.sin_port);
}

bool RawConnection::Send(const RawBytes& bytes)
{
    size_t done = 0;
    do {
        ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // send may take only part of the bytes, so the next round goes on behind those already
        // taken.
        done += static_cast<size_t>(sent);
    } while (done < bytes.size());
    return true;
}

// Takes the result of recv and the errno that went with it. Zero marks an orderly end; a negative
// result counts as a reset whatever the error. The flags are never cleared again, so later waits
// see an end that was noted earlier.
void RawConnection::NoteEnd(long result, int error)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (result == 0)
        eof_ = true;
    else if (error == ECONNRESET || error == EPIPE)
        reset_ = true;
    else
        reset_ = true;   // any other error ends the stream as well
    changed_.notify_all();
}

RawBytes RawConnection::ReadExactly(size_t n, int timeoutMs)
{
    RawBytes bytes;
    // One deadline covers the whole read, so a peer that trickles single bytes cannot stretch it.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < n) {
        pollfd entry{fd_, POLLIN, 0};
        int ready = poll(&entry, 1, MsLeft(deadline));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR)
                continue;
            break;
        }
        uint8_t buffer[65536];
        // Asks for no more than is still missing, so later bytes stay in the kernel for the next
        // read. For n = 70000, a full first read of 65536 leaves 4464 to ask for.
        size_t want = std::min(sizeof buffer, n - bytes.size());
        ssize_t got = recv(fd_, buffer, want, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            NoteEnd(got, errno);
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

RawBytes RawConnection::ReadUntilClosed(int timeoutMs)
{
    RawBytes bytes;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd entry{fd_, POLLIN, 0};
        int ready = poll(&entry, 1, MsLeft(deadline));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR)
                continue;
            break;
        }
        uint8_t buffer[65536];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            NoteEnd(got, errno);
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// The end of the stream also makes the socket readable, so a close within ms gives false, as does
// a poll error. Nothing is consumed: bytes that arrive remain for the next read.
bool RawConnection::NothingArrivesWithin(int ms)
{
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, ms) == 0;
}

void RawConnection::StartRecording(size_t chunkSize, bool record)
{
    // Assigning to a std::thread that is still joinable ends the process, so an earlier recorder
    // is joined first. Its chunks and count are kept, and the new one adds to them.
    StopReading();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopReading_ = false;
    }
    recorder_ = std::thread([this, chunkSize, record] { RecordLoop(chunkSize, record); });
}

// chunkSize must be above zero, since a recv of zero bytes returns 0 and would be noted as the end
// of the stream.
void RawConnection::RecordLoop(size_t chunkSize, bool record)
{
    std::vector<uint8_t> buffer(chunkSize);
    for (;;) {
        pollfd entries[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        int ready = poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is looked at before the socket, so a stop takes effect even while data
        // keeps coming, and that data stays unread in the kernel.
        if (entries[1].revents != 0)
            return;
        ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            NoteEnd(got, errno);
            return;
        }
        // Locked only after recv returned, so readers of the counters never wait for the network.
        std::lock_guard<std::mutex> hold(mutex_);
        count_ += static_cast<size_t>(got);
        if (record)
            chunks_.push_back({Clock::now(), RawBytes(buffer.begin(), buffer.begin() + got)});
        changed_.notify_all();
    }
}

void RawConnection::StopReading()
{
    // A recorder that ended by itself at the end of the stream is still joinable and passes
    // through here too. It never looks at the wake byte, and the byte would stop the next recorder
    // at once if it stayed in the pipe.
    if (!recorder_.joinable())
        return;
    char wake = 1;
    (void)!write(wakePipe_[1], &wake, 1);
    recorder_.join();
    // Drain the wake byte so a later recorder starts clean.
    pollfd entry{wakePipe_[0], POLLIN, 0};
    while (poll(&entry, 1, 0) == 1)
        (void)!read(wakePipe_[0], &wake, 1);
}

bool RawConnection::WaitForBytes(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // The end of the stream also ends the wait, since no more bytes can come; the second test on
    // the count then tells success from a stream that was too short. Only recorded bytes count,
    // not those of the synchronous reads.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return count_ >= n || eof_ || reset_; }) &&
           count_ >= n;
}

bool RawConnection::WaitForEnd(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return eof_ || reset_; });
}

// Joins the chunks in arrival order. With record = false there are none, so this is empty while
// ByteCount still grows.
RawBytes RawConnection::Bytes() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    RawBytes all;
    for (const Chunk& chunk : chunks_)
        all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    return all;
}

std::vector<RawConnection::Chunk> RawConnection::Chunks() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return chunks_;
}

size_t RawConnection::ByteCount() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return count_;
}

bool RawConnection::SawEof() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return eof_;
}

bool RawConnection::SawReset() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return reset_;
}

void RawConnection::SetReceiveBuffer(int bytes)
{
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void RawConnection::Close()
{
    StopReading();
    if (fd_ >= 0)
        close(fd_);
    // Marks the descriptor as gone, so that the destructor does not close a number the system may
    // have given to another file by then.
    fd_ = -1;
}

void RawConnection::Reset()
{
    StopReading();
    if (fd_ < 0)
        return;
    // Lingering on, with zero seconds: close then discards unsent data and sends a reset instead
    // of a FIN. It must be set before the close.
    linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd_);
    fd_ = -1;
}

// ---- RawListener -------------------------------------------------------------------------

RawListener::RawListener(int backlog, bool listenNow) : backlog_(backlog)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    // Port 0 lets the kernel pick a free port; getsockname reads back which one it chose.
    sockaddr_in address = Loopback(0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listenNow && !StartListening())
        throw std::runtime_error("listen failed");
}

RawListener::~RawListener()
{
    Close();
}

bool RawListener::StartListening()
{
    if (fd_ < 0)
        return false;
    listening_ = listen(fd_, backlog_) == 0;
    return listening_;
}

std::unique_ptr<RawConnection> RawListener::Accept(int timeoutMs)
{
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) != 1)
        return nullptr;
    // An accepted socket does not inherit close-on-exec from the listener, so the flag is asked
    // for here.
    int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<RawConnection>(fd);
}

void RawListener::FillBacklog()
{
    // Connections complete into the accept queue until it is full; the first one that does
    // not complete shows that further requests are dropped. It is kept pending as well.
    for (int i = 0; i < 64; ++i) {
        int pending = -1;
        // Over loopback a connect completes almost at once while the queue has room, so 200 ms
        // without an answer means it is full. On Linux a backlog of 5 lets six connections
        // complete, and the seventh stays pending.
        int fd = ConnectWithin(port_, 200, true, &pending);
        if (fd >= 0) {
            fillers_.push_back(fd);
            continue;
        }
        if (pending >= 0)
            fillers_.push_back(pending);
        return;
    }
    throw std::runtime_error("the accept queue never filled");
}

void RawListener::Close()
{
    // The fillers are held until here because they are what keeps the queue full.
    for (int fd : fillers_)
        close(fd);
    fillers_.clear();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    listening_ = false;
}

} // namespace VexaTest
