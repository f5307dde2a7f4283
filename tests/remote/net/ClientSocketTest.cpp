/*
 * Checks when ClientSocket tries to connect and what it leaves behind, against real listeners on
 * 127.0.0.1. The process's first attempt runs at once; after that a socket waits a second between
 * attempts, counted from its construction or its last attempt. Most tests freeze the clock and
 * move a socket's throttle back by hand, while one measures a real second. The others cover
 * unusable hosts, a connect that times out and the way Shutdown ends a connection, watched from
 * the peer's side.
 */
#include "remote/net/ClientSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <poll.h>

#include "platform/net/SocketOps.h"
#include "support/net/NetTestAccess.h"
#include "support/net/RawPeer.h"
#include "support/net/RemoteNetFixture.h"

using VexaCore::ClientSocket;
using VexaCore::NetTestAccess;
using VexaTest::RawListener;

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

class ClientSocketTest : public VexaTest::RemoteNetFixture
{
protected:
    // Counts sockets made, not calls: an attempt held back by the throttle or stopped by an
    // unusable host adds nothing.
    size_t Attempts() const { return log.Count("Socket created."); }
};

TEST_F(ClientSocketTest, FirstAttemptRunsAtOnceThenEachSocketTriesAtMostOncePerSecond)
{
    // With the clock frozen, only MoveBackMS brings the next attempt closer, so a slow machine
    // cannot let the second run out.
    FreezeClock();
    RawListener port(5, false);   // bound, not listening: connects are refused
    // Taken after the listener is open, so its descriptor is not mistaken for a leak.
    const int baseline = VexaTest::CountOpenDescriptors();

    // The process's first attempt, right after construction, nothing listening.
    ClientSocket client("127.0.0.1", port.Port());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(Attempts(), 1u);
    // 111 is ECONNREFUSED on Linux.
    EXPECT_TRUE(log.Contains("Connection Error : 111\t-1\r\n"));
    EXPECT_TRUE(VexaTest::DescriptorsSettleAtMost(baseline)) << "a failed attempt left a socket";

    // Again within the second, a listener now up: no attempt, no connection seen.
    ASSERT_TRUE(port.StartListening());
    EXPECT_FALSE(client.AttemptConnect());
    EXPECT_EQ(Attempts(), 1u);
    // With a wait of 0 this asks only whether a connection is already pending.
    EXPECT_EQ(port.Accept(0), nullptr);

    // A second socket built after the first attempt is throttled from its construction on.
    ClientSocket second("127.0.0.1", port.Port());
    EXPECT_FALSE(second.IsConnected());
    EXPECT_EQ(Attempts(), 1u);

    // 999 ms are one too few; the further 2 ms make 1001 and let the attempt through.
    NetTestAccess::Throttle(client).MoveBackMS(999);
    EXPECT_FALSE(client.AttemptConnect());
    EXPECT_EQ(Attempts(), 1u);
    NetTestAccess::Throttle(client).MoveBackMS(2);
    EXPECT_TRUE(client.AttemptConnect());
    EXPECT_EQ(Attempts(), 2u);
    EXPECT_TRUE(log.Contains("Connected\r\n"));
    auto peer = port.Accept(2000);
    ASSERT_NE(peer, nullptr);

    // Connected: true, no attempt, even with the throttle long past.
    NetTestAccess::Throttle(client).MoveBackMS(5000);
    EXPECT_TRUE(client.AttemptConnect());
    EXPECT_EQ(Attempts(), 2u);

    // The throttle belongs to each socket: moving the client's did not release this one, which
    // goes through the same 999 and 1001 ms.
    NetTestAccess::Throttle(second).MoveBackMS(999);
    EXPECT_FALSE(second.AttemptConnect());
    NetTestAccess::Throttle(second).MoveBackMS(2);
    EXPECT_TRUE(second.AttemptConnect());
    EXPECT_EQ(Attempts(), 3u);
    ExpectHygiene();
}

TEST_F(ClientSocketTest, InARealSecondOnlyTheFirstCallAtOrAfterOneSecondConnects)
{
    RawListener listener;
    // Uses up the attempt that runs at once, so the next socket has to wait its full second.
    // Clearing the log then leaves only that socket's attempts to be counted.
    ClientSocket spent("127.0.0.1", listener.Port());   // the process's first attempt
    ASSERT_TRUE(spent.IsConnected());
    log.Clear();

    // The throttle starts somewhere between before and built. Time since before is never too short
    // and time since built never too long, so neither check below can fail just because
    // construction was slow.
    const auto before = Clock::now();
    ClientSocket client("127.0.0.1", listener.Port());
    const auto built = Clock::now();
    EXPECT_FALSE(client.IsConnected());
    long lastRefusedAt = -1;
    long connectedAt = -1;
    for (;;) {
        // Read before the call: a refusal then proves that the call began within the second.
        long at = MsSince(built);
        if (client.AttemptConnect()) {
            connectedAt = MsSince(before);
            break;
        }
        lastRefusedAt = at;
        ASSERT_LT(at, 5000) << "never connected";
    }
    EXPECT_GE(connectedAt, 1000);
    EXPECT_LT(lastRefusedAt, 1000);
    EXPECT_EQ(Attempts(), 1u);
}

TEST_F(ClientSocketTest, UnusableHostsFailAndStillRestartTheThrottle)
{
    FreezeClock();
    RawListener listener;
    struct Row
    {
        std::string name;
        const char* host;
        const char* line;
    };
    // These strings must outlive the rows, which hold only their c_str() pointers.
    const std::string hundred(100, 'h');
    const std::string ninetyNine(99, 'h');
    const Row rows[] = {
        {"100 characters", hundred.c_str(), "ClientSocket host too long (100)"},
        {"99 characters (kept, does not resolve)", ninetyNine.c_str(), nullptr},
        // A numeric address the IPv4-only client cannot use: refused without any lookup.
        {"an IPv6 address", "::1", nullptr},
        {"null host", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        // Makes this row's constructor the process's first attempt again. Without it the later
        // rows would be throttled and their hosts never tried.
        VexaCore::NetTestAccess::ResetProcessFlags();
        log.Clear();
        ClientSocket client(row.host, listener.Port());
        EXPECT_FALSE(client.IsConnected()) << row.name;
        EXPECT_EQ(Attempts(), 0u) << row.name << ": no socket is made for an unusable host";
        if (row.line != nullptr)
            EXPECT_TRUE(log.Contains(row.line)) << row.name;
        else
            EXPECT_FALSE(log.Contains("too long")) << row.name;
        // A null host and one that is too long are stored as an empty string. The 99 characters
        // and the IPv6 address are kept, although no connection can be made with them.
        EXPECT_EQ(std::string(client.GetHost()), row.host == nullptr || row.line ? "" : row.host)
            << row.name;

        // The failed attempt restarted the throttle: a good host within the second waits.
        client.Set("127.0.0.1", listener.Port());
        EXPECT_FALSE(client.IsConnected()) << row.name;
        EXPECT_EQ(listener.Accept(0), nullptr) << row.name;
        NetTestAccess::Throttle(client).MoveBackMS(1001);
        EXPECT_TRUE(client.AttemptConnect()) << row.name;
        EXPECT_NE(listener.Accept(2000), nullptr) << row.name;
    }
}

TEST_F(ClientSocketTest, ConnectToAFullBacklogGivesUpAtItsTimeOutAndClosesTheSocket)
{
    // With the backlog full, Linux leaves a new connect unanswered, so it is neither accepted nor
    // refused and only the time-out ends it.
    RawListener full(0);
    full.FillBacklog();
    const int baseline = VexaTest::CountOpenDescriptors();
    ClientSocket client;
    // Must come before Set, which makes the attempt itself.
    client.SetConnectTimeoutMS(200);
    auto start = Clock::now();
    client.Set("127.0.0.1", full.Port());
    long took = MsSince(start);
    EXPECT_FALSE(client.IsConnected());
    // The lower bound shows that the client waited its 200 ms; the upper one is wide to allow for
    // a busy machine.
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 5000);
    // 110 is ETIMEDOUT on Linux.
    EXPECT_TRUE(log.Contains("Connection Error : 110\t-1\r\n"));
    EXPECT_TRUE(VexaTest::DescriptorsSettleAtMost(baseline));
}

TEST_F(ClientSocketTest, ShutdownClosesOnceAndALaterAttemptBuildsANewConnection)
{
    FreezeClock();
    RawListener listener;
    ClientSocket client("127.0.0.1", listener.Port());
    ASSERT_TRUE(client.IsConnected());
    auto first = listener.Accept(2000);
    ASSERT_NE(first, nullptr);

    client.Shutdown();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(NetTestAccess::Descriptor(client), -1);
    // The peer sees a plain end of stream with no bytes before it.
    EXPECT_EQ(first->ReadUntilClosed(2000).size(), 0u);
    EXPECT_TRUE(first->SawEof());
    client.Shutdown();   // not connected: nothing to close

    // Shutdown does not lift the throttle, so the second has to pass before a new connection is
    // made.
    NetTestAccess::Throttle(client).MoveBackMS(1001);
    EXPECT_TRUE(client.AttemptConnect());
    EXPECT_NE(listener.Accept(2000), nullptr);
}

// The service has sent a reply the client has not read yet when the client shuts down: the
// service sees the end of the stream, not a reset.
TEST_F(ClientSocketTest, ShutdownWithAReplyWaitingEndsTheConnectionInOrder)
{
    RawListener listener;
    ClientSocket client("127.0.0.1", listener.Port());
    ASSERT_TRUE(client.IsConnected());
    auto peer = listener.Accept(2000);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->Send("a reply in flight"));
    // The reply has reached the client's socket, unread.
    ASSERT_GT(
        VexaCore::Platform::SocketOps::WaitFor(NetTestAccess::Descriptor(client), POLLIN, 5000), 0);

    // On Linux, closing a TCP socket that still holds unread bytes sends a reset instead of a
    // normal end. Shutdown therefore has to deal with the waiting reply, and the peer checks below
    // would notice if it did not.
    client.Shutdown();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(peer->ReadUntilClosed(2000).empty());
    EXPECT_TRUE(peer->SawEof());
    EXPECT_FALSE(peer->SawReset());
}

} // namespace
