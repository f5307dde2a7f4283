/*
 * Exercises the socket calls over real loopback TCP connections, with raw test peers as the far
 * end, and the address lookup that goes with them. Calls that block run on a second thread while
 * the test thread shuts their socket down. Failures mostly show as -1 with the reason in errno,
 * which has to be read before another call can change it. Upper time limits are wide, so that a
 * slow machine does not fail them, yet short enough to tell a prompt answer from a hang.
 */
#include "platform/net/SocketOps.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <latch>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <thread>

#include "platform/net/AddressList.h"
#include "platform/net/SocketHandle.h"
#include "support/net/NetHygiene.h"
#include "support/net/RawPeer.h"

using VexaCore::Platform::AddressList;
using VexaCore::Platform::SocketHandle;
using VexaCore::Platform::SocketOps;
using VexaTest::RawConnection;
using VexaTest::RawListener;

namespace {

using Clock = std::chrono::steady_clock;

// Measures on the steady clock, so that a change of the system time cannot distort a result.
long ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Port and address are converted to network byte order, as sockaddr_in requires.
sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Gives the connected descriptor to the caller, who then has to close it; Release keeps the local
// handle from doing so. On failure the result is -1 and the handle keeps the socket. Callers that
// need blocking I/O set that mode themselves.
int ConnectTo(int port, int timeoutMs)
{
    SocketHandle fd(SocketOps::OpenTcp(AF_INET));
    sockaddr_in address = Loopback(port);
    if (SocketOps::ConnectWithTimeout(fd.Get(), reinterpret_cast<sockaddr*>(&address),
                                      sizeof address, timeoutMs) != 0)
        return -1;
    return fd.Release();
}

bool HasCloseOnExec(int fd)
{
    return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

bool IsNonBlocking(int fd)
{
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

class SocketOpsTest : public VexaTest::NetHygieneFixture
{
};

TEST_F(SocketOpsTest, DescriptorsAreCloseOnExecAndAcceptedOnesTakeTheAskedMode)
{
    SocketHandle listener(SocketOps::OpenTcp(AF_INET));
    ASSERT_TRUE(listener.IsValid());
    EXPECT_TRUE(HasCloseOnExec(listener.Get()));
    // Port 0 lets the kernel choose a free port, which LocalPort reads back below, so parallel
    // runs do not collide.
    ASSERT_EQ(SocketOps::BindIPv4(listener.Get(), "127.0.0.1", 0), 0);
    ASSERT_EQ(SocketOps::Listen(listener.Get(), 5), 0);
    int port = SocketOps::LocalPort(listener.Get());
    ASSERT_GT(port, 0);

    // Both clients connect before the first Accept, so that neither Accept has to wait on this
    // thread; the backlog of 5 holds them until then.
    auto first = RawConnection::Connect(port);
    auto second = RawConnection::Connect(port);
    ASSERT_TRUE(first && second);
    SocketHandle blocking(SocketOps::Accept(listener.Get(), false));
    SocketHandle nonBlocking(SocketOps::Accept(listener.Get(), true));
    ASSERT_TRUE(blocking.IsValid() && nonBlocking.IsValid());
    EXPECT_TRUE(HasCloseOnExec(blocking.Get()));
    EXPECT_TRUE(HasCloseOnExec(nonBlocking.Get()));
    EXPECT_FALSE(IsNonBlocking(blocking.Get()));
    EXPECT_TRUE(IsNonBlocking(nonBlocking.Get()));

    EXPECT_EQ(SocketOps::SetNoDelay(blocking.Get()), 0);
    // Starts at 0, so a getsockopt that fails cannot pass the check below.
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    getsockopt(blocking.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size);
    EXPECT_NE(noDelay, 0);
    ExpectHygiene();
}

TEST_F(SocketOpsTest, SendsToAResetPeerFailWithoutRaisingSigpipeZeroByteSendsIncluded)
{
    RawListener peer;
    int fd = ConnectTo(peer.Port(), 2000);
    ASSERT_GE(fd, 0);
    SocketHandle owned(fd);
    auto far = peer.Accept();
    ASSERT_TRUE(far);
    far->Reset();
    // The reset reaches this end as an error condition; wait for it rather than guessing.
    ASSERT_GT(SocketOps::WaitFor(fd, POLLIN, 5000), 0);

    EXPECT_EQ(SocketOps::Send(fd, "", 0, 0), -1);
    const char data[] = "abc";
    EXPECT_EQ(SocketOps::Send(fd, data, 3, 0), -1);
    // A pending reset is reported once and may already have been used up by the send before; after
    // that the socket answers EPIPE. Both codes are therefore right.
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
    EXPECT_FALSE(SocketOps::SendAll(fd, data, 3));
    // Reaching this line means the process survived; its SIGPIPE handling is untouched.
    EXPECT_TRUE(VexaTest::SigpipeIsDefault());
}

TEST_F(SocketOpsTest, ConnectToAClosedPortIsRefusedAtOnce)
{
    // The port is bound without listening. It stays reserved for this test, and connects to it are
    // refused.
    RawListener boundOnly(5, false);
    auto start = Clock::now();
    EXPECT_EQ(ConnectTo(boundOnly.Port(), 20000), -1);
    // The connect was allowed 20 seconds, so an answer in under 5 shows a refusal and not a
    // time-out.
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST_F(SocketOpsTest, ConnectToAFullBacklogTimesOutAfterItsLimit)
{
    RawListener full(0);
    // With the backlog full, one more connect gets no answer, which is what makes it run into its
    // limit.
    full.FillBacklog();
    SocketHandle fd(SocketOps::OpenTcp(AF_INET));
    sockaddr_in address = Loopback(full.Port());
    auto start = Clock::now();
    int result = SocketOps::ConnectWithTimeout(fd.Get(), reinterpret_cast<sockaddr*>(&address),
                                               sizeof address, 200);
    // Saved at once, because the clock and the expectations that follow may change errno.
    int error = errno;
    long elapsed = ElapsedMs(start);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ETIMEDOUT);
    // The wait may run over its 200 ms but must not end early.
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 5000);
}

TEST_F(SocketOpsTest, ShutdownWakesAThreadBlockedInConnectAcceptOrRecv)
{
    // connect to a full backlog, without a limit of its own
    {
        RawListener full(0);
        full.FillBacklog();
        SocketHandle fd(SocketOps::OpenTcp(AF_INET));
        sockaddr_in address = Loopback(full.Port());
        // The latch tells only that the thread is running, not that it is already inside the
        // connect, hence the repeated shutdowns below.
        std::latch started(1);
        auto outcome = std::async(std::launch::async, [&] {
            started.count_down();
            return SocketOps::ConnectWithTimeout(fd.Get(), reinterpret_cast<sockaddr*>(&address),
                                                 sizeof address, 0);
        });
        started.wait();
        // The connect may not have begun yet: keep waking until the thread reports back.
        while (outcome.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            SocketOps::ShutdownBoth(fd.Get());
        EXPECT_EQ(outcome.get(), -1);
    }
    // accept on a blocking listener
    {
        SocketHandle listener(SocketOps::OpenTcp(AF_INET));
        ASSERT_EQ(SocketOps::BindIPv4(listener.Get(), "127.0.0.1", 0), 0);
        ASSERT_EQ(SocketOps::Listen(listener.Get(), 5), 0);
        // No latch is needed here: a shutdown that comes too early does no harm, since it is
        // repeated every 20 ms until the accept returns.
        auto outcome = std::async(std::launch::async,
                                  [&] { return SocketOps::Accept(listener.Get(), false); });
        while (outcome.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            SocketOps::ShutdownBoth(listener.Get());
        EXPECT_EQ(outcome.get(), -1);
    }
    // recv on a blocking connected socket
    {
        RawListener peer;
        SocketHandle fd(ConnectTo(peer.Port(), 2000));
        ASSERT_TRUE(fd.IsValid());
        // In non-blocking mode Receive would return at once for lack of data, and there would be
        // no blocked thread to wake.
        ASSERT_EQ(SocketOps::SetNonBlocking(fd.Get(), false), 0);
        auto far = peer.Accept();
        char buffer[16];
        auto outcome = std::async(std::launch::async,
                                  [&] { return SocketOps::Receive(fd.Get(), buffer, 16, false); });
        while (outcome.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            SocketOps::ShutdownBoth(fd.Get());
        // Unlike connect and accept, which give -1, a receive on a socket that was shut down
        // reports the end of the stream as 0.
        EXPECT_EQ(outcome.get(), 0);
    }
}

TEST_F(SocketOpsTest, BindRefusesAPortHeldByALiveListenerAndTextThatIsNoIPv4Address)
{
    RawListener holder;
    SocketHandle fd(SocketOps::OpenTcp(AF_INET));
    // On Linux this option lets a bind pass over old connections still winding down, but not over
    // a live listener, so the bind below must fail in spite of it.
    ASSERT_EQ(SocketOps::SetReuseAddress(fd.Get()), 0);
    EXPECT_EQ(SocketOps::BindIPv4(fd.Get(), "127.0.0.1", holder.Port()), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    // Covers a host name, an address with only three parts, which looser parsers accept, and IPv6
    // text. All must be refused with EINVAL, without a name lookup.
    for (const char* text : {"localhost", "127.0.0", "::1", ""}) {
        SocketHandle other(SocketOps::OpenTcp(AF_INET));
        EXPECT_EQ(SocketOps::BindIPv4(other.Get(), text, 0), -1) << text;
        EXPECT_EQ(errno, EINVAL) << text;
    }
}

TEST_F(SocketOpsTest, SendAllDeliversEveryByteAndGivesUpOnASendTimeout)
{
    RawListener peer;
    SocketHandle fd(ConnectTo(peer.Port(), 2000));
    ASSERT_TRUE(fd.IsValid());
    ASSERT_EQ(SocketOps::SetNonBlocking(fd.Get(), false), 0);
    auto far = peer.Accept();
    ASSERT_TRUE(far);

    // 8 << 20 is 8,388,608 bytes, so SendAll has to keep going while the peer drains the
    // connection.
    std::vector<char> data(8 << 20);
    // The low byte of i * 7 repeats only after 256 positions, so lost or shifted bytes show up in
    // the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    // The peer has to read while SendAll runs; otherwise the buffers would fill and the blocking
    // send would stall.
    far->StartRecording();
    ASSERT_TRUE(SocketOps::SendAll(fd.Get(), data.data(), static_cast<long>(data.size())));
    ASSERT_TRUE(far->WaitForBytes(data.size(), 10000));
    EXPECT_TRUE(far->Bytes() == VexaTest::RawBytes(data.begin(), data.end()));

    far->StopReading();
    ASSERT_EQ(SocketOps::SetSendTimeoutMs(fd.Get(), 100), 0);
    auto start = Clock::now();
    // With nobody reading, up to 32 MiB are offered, which is meant to overflow the buffers at
    // both ends. The && stops at the first SendAll that gives up, so a success of the earlier
    // ones, absorbed by the buffers, is allowed.
    EXPECT_FALSE(SocketOps::SendAll(fd.Get(), data.data(), static_cast<long>(data.size())) &&
                 SocketOps::SendAll(fd.Get(), data.data(), static_cast<long>(data.size())) &&
                 SocketOps::SendAll(fd.Get(), data.data(), static_cast<long>(data.size())) &&
                 SocketOps::SendAll(fd.Get(), data.data(), static_cast<long>(data.size())));
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST_F(SocketOpsTest, ResolutionUsesTcpHintsAndRefusesAnEmptyHost)
{
    AddressList list;
    ASSERT_EQ(list.Resolve("127.0.0.1", 1707, AF_INET), 0);
    // The TCP hints matter for this count: without a socket type, getaddrinfo may return the same
    // address once for each type.
    ASSERT_EQ(list.Count(), 1);
    const addrinfo* first = list.First();
    EXPECT_EQ(first->ai_socktype, SOCK_STREAM);
    EXPECT_EQ(first->ai_protocol, IPPROTO_TCP);
    auto* address = reinterpret_cast<const sockaddr_in*>(first->ai_addr);
    EXPECT_EQ(ntohs(address->sin_port), 1707);
    EXPECT_EQ(ntohl(address->sin_addr.s_addr), INADDR_LOOPBACK);

    ASSERT_EQ(list.Resolve("localhost", 80, AF_UNSPEC), 0);
    EXPECT_GE(list.Count(), 1);
    for (const addrinfo* entry = list.First(); entry; entry = entry->ai_next)
        EXPECT_EQ(entry->ai_socktype, SOCK_STREAM);

    EXPECT_NE(list.Resolve(nullptr, 80, AF_INET), 0);
    // A failed lookup also drops the entries of the previous one, so the localhost results are
    // gone.
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_NE(list.Resolve("", 80, AF_INET), 0);
    // The top-level name invalid is reserved and has no hosts, so the lookup fails on a working
    // network too.
    EXPECT_NE(list.Resolve("host.invalid", 80, AF_INET), 0);
}

} // namespace
