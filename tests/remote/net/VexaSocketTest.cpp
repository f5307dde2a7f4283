/*
 * Checks VexaSocket and ClientSocket against a raw loopback peer: keep-alive, reading, large and
 * stalled sends, and sends to a peer that has reset. ClientPair supplies the connecting side and
 * ServerPair the accepted side, and both are fully connected once constructed. The keep-alive
 * tests freeze the clock and move the socket's stopwatch back, so they do not wait ten seconds.
 * Tests of real delays measure with steady_clock, while the one that counts retry sleeps records
 * them instead.
 */
#include "remote/net/VexaSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>

#include "platform/PlatformSleep.h"
#include "remote/message/BytesHandlerInfo.h"
#include "remote/net/ClientSocket.h"
#include "support/net/RemoteNetFixture.h"
#include "support/net/NetTestAccess.h"
#include "support/net/NetTestHelpers.h"
#include "support/net/RawPeer.h"

using VexaCore::BytesHandlerInfo;
using VexaCore::ClientSocket;
using VexaCore::NetTestAccess;
using VexaCore::VexaSocket;
using VexaTest::ByteCollector;
using VexaTest::RawConnection;
using VexaTest::RawListener;

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so 899.9 ms counts as 899 and a lower bound is not met early.
long MsSince(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// True for data, a close or a reset. With ms at 0 it only asks about the present moment.
bool Readable(int fd, int ms)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, ms) == 1;
}

// A ClientSocket connected to a raw peer.
struct ClientPair
{
    // Declared first, so it is already listening when the constructor body connects the client to
    // its port.
    RawListener listener;
    ClientSocket client;
    std::unique_ptr<RawConnection> peer;

    ClientPair()
    {
        client.Set("127.0.0.1", listener.Port());
        peer = listener.Accept(2000);
    }
};

// A server-side VexaSocket (accepted descriptor, no "!") with a raw client at the far end.
struct ServerPair
{
    RawListener listener;
    std::unique_ptr<RawConnection> peer;
    std::unique_ptr<VexaSocket> socket;

    ServerPair()
    {
        peer = RawConnection::Connect(listener.Port());
        auto accepted = listener.Accept(2000);
        // The socket gets its own duplicate because the accepted connection object goes away at
        // the end of this constructor. A failed accept passes -1.
        socket = std::make_unique<VexaSocket>(accepted ? dup(accepted->Fd()) : -1, true, false);
        // dup does not carry the close-on-exec flag over, so it is set on the new descriptor.
        fcntl(NetTestAccess::Descriptor(*socket), F_SETFD, FD_CLOEXEC);
    }
    ~ServerPair() { socket->Shutdown(); }
};

class VexaSocketTest : public VexaTest::RemoteNetFixture
{
};

TEST_F(VexaSocketTest, ClientKeepAliveGoesOutOnlyAfterMoreThanTenSecondsWithoutASend)
{
    FreezeClock();
    struct Row
    {
        const char* name;
        int movedBackMs;
        bool sendFirst;
        const char* expected;   // what the peer reads after one Cycle
    };
    // With the clock frozen, the age of the last send is exactly movedBackMs. 9,999 stays under
    // the limit and 10,001 passes it; in the third row the send restarts the stopwatch, so the
    // peer reads "data" and no "!".
    const Row rows[] = {
        {"9,999 ms", 9999, false, ""},
        {"10,001 ms", 10001, false, "!"},
        {"10,001 ms, then a send", 10001, true, "data"},
    };
    for (const Row& row : rows) {
        VexaCore::NetTestAccess::ResetProcessFlags();
        ClientPair pair;
        ASSERT_TRUE(pair.client.IsConnected() && pair.peer) << row.name;
        NetTestAccess::KeepAliveWatch(pair.client).MoveBackMS(row.movedBackMs);
        if (row.sendFirst) {
            ASSERT_TRUE(pair.client.SendData("data", 4));
        }
        pair.client.Cycle();
        std::string expected = row.expected;
        // With an empty expectation this reads zero bytes and proves nothing; the check for
        // silence below is what decides the first row.
        auto read = pair.peer->ReadExactly(expected.size(), 2000);
        EXPECT_EQ(std::string(read.begin(), read.end()), expected) << row.name;
        EXPECT_TRUE(pair.peer->NothingArrivesWithin(50)) << row.name;
    }
}

TEST_F(VexaSocketTest, KeepAliveGoesBeforeWaitingDataIsHandedOverAndOnlyOnce)
{
    FreezeClock();
    ClientPair pair;
    ASSERT_TRUE(pair.peer);
    ASSERT_TRUE(pair.peer->Send("abc"));
    // The data has to be waiting before Cycle runs, so that one Cycle has both a keep-alive due
    // and bytes to hand over.
    ASSERT_TRUE(Readable(NetTestAccess::Descriptor(pair.client), 2000));

    struct Receiver
    {
        RawConnection* peer;
        bool bangWasOut = false;
        std::string got;
        void Take(const char* bytes, int count)
        {
            // Polled without waiting from inside the handover: true only if the "!" had already
            // reached the peer by then.
            bangWasOut = Readable(peer->Fd(), 0);
            got.append(bytes, static_cast<size_t>(count));
        }
    };
    Receiver receiver;
    receiver.peer = pair.peer.get();
    pair.client.BytesReceived()->Add(new BytesHandlerInfo<Receiver>(&receiver, &Receiver::Take));

    NetTestAccess::KeepAliveWatch(pair.client).MoveBackMS(10001);
    pair.client.Cycle();
    EXPECT_EQ(receiver.got, "abc");
    EXPECT_TRUE(receiver.bangWasOut);
    auto read = pair.peer->ReadExactly(1, 2000);
    // 0x21 is the character "!".
    EXPECT_EQ(VexaTest::Raw::ToHex(read), "21");
    // The first keep-alive restarted the stopwatch and the clock stands still, so nothing is due
    // now.
    pair.client.Cycle();
    EXPECT_TRUE(pair.peer->NothingArrivesWithin(50));
}

TEST_F(VexaSocketTest, ServerSideKeepAliveIsAZeroByteSendThatRestartsTheStopwatch)
{
    FreezeClock();
    ServerPair pair;
    ASSERT_TRUE(pair.peer && pair.socket->IsConnected());
    NetTestAccess::KeepAliveWatch(*pair.socket).MoveBackMS(10001);
    pair.socket->Cycle();
    EXPECT_TRUE(pair.socket->IsConnected());
    // A zero-byte send on TCP shows nothing at the peer, so the restarted stopwatch is the visible
    // trace of it.
    EXPECT_EQ(NetTestAccess::KeepAliveWatch(*pair.socket).EllapsedMS(), 0);
    EXPECT_TRUE(pair.peer->NothingArrivesWithin(50));
}

TEST_F(VexaSocketTest, ReadingHandsEveryRunOverAndAPeerCloseOnlyEndsTheReading)
{
    ServerPair pair;
    ByteCollector collector;
    pair.socket->BytesReceived()->Add(new BytesHandlerInfo<ByteCollector>(&collector, &ByteCollector::Take));
    ASSERT_TRUE(pair.peer->Send("hello"));
    pair.peer->Close();
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // The data and the end of the stream may take separate Cycles. The end also makes the
    // descriptor readable, so the wait inside the loop covers both.
    while (!pair.socket->PeerClosed()) {
        ASSERT_TRUE(Readable(NetTestAccess::Descriptor(*pair.socket), 2000));
        pair.socket->Cycle();
        ASSERT_LT(Clock::now(), deadline);
    }
    EXPECT_EQ(collector.Text(), "hello");
    EXPECT_TRUE(pair.socket->PeerClosed());
    EXPECT_TRUE(pair.socket->IsConnected()) << "a close is noticed only by a failing send";
}

TEST_F(VexaSocketTest, MessagesAboveOneThousandBytesAreLoggedAsBig)
{
    ClientPair pair;
    pair.peer->StartRecording();
    for (int count : {1000, 1001}) {
        log.Clear();
        std::string data(static_cast<size_t>(count), 'x');
        EXPECT_TRUE(pair.client.SendData(data.data(), count));
        if (count == 1000) {
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Big Message! 1001", "Big Message Sent!!"}));
        }
    }
    // Both messages together: 1000 + 1001.
    EXPECT_TRUE(pair.peer->WaitForBytes(2001, 2000));
}

TEST_F(VexaSocketTest, A64MiBSendArrivesCompleteAndInOrderAtASlowReader)
{
    ClientPair pair;
    // 64u << 20 is 67,108,864 bytes, which fits an int but is far more than socket buffers usually
    // hold, so the kernel has to take it in parts.
    const auto data = VexaTest::PatternBytes(64u << 20);
    pair.peer->StartRecording(64 * 1024);
    ASSERT_TRUE(pair.client.SendData(data.data(), static_cast<int>(data.size())));
    ASSERT_TRUE(pair.peer->WaitForBytes(data.size(), 60000));
    // Compared inside EXPECT_TRUE, so a mismatch does not print both buffers.
    EXPECT_TRUE(pair.peer->Bytes() == VexaTest::RawBytes(data.begin(), data.end()));
    EXPECT_TRUE(pair.client.IsConnected());
}

TEST_F(VexaSocketTest, ASendThatStallsPastItsLimitGivesUpClosesAndIsNeverClosedTwice)
{
    ClientPair pair;
    // The peer does not read in this test, so once the buffers are full the send makes no more
    // progress and runs into the 200 ms limit.
    pair.peer->SetReceiveBuffer(4096);
    pair.client.SetSendTimeoutMS(200);
    // Noted now because the number is needed after the socket has closed it.
    const int fd = NetTestAccess::Descriptor(pair.client);
    const auto data = VexaTest::PatternBytes(64u << 20);
    auto start = Clock::now();
    EXPECT_FALSE(pair.client.SendData(data.data(), static_cast<int>(data.size())));
    EXPECT_GE(MsSince(start), 200);
    EXPECT_FALSE(pair.client.IsConnected());
    EXPECT_TRUE(log.Contains("Send Failed: (-1): \r\n"));
    EXPECT_TRUE(log.Contains("Disconnected (" + std::to_string(fd) + ") -1: \r\n"));
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor stays open";

    // The number is free again; whatever takes it must survive the client's shutdown.
    std::vector<int> taken;
    // The system hands out the lowest free descriptor number, so opening sockets until fd comes
    // back fills any lower gaps first. If 7 and fd 9 are free, taken becomes 7, 9. The empty test
    // protects back(), and 256 bounds the loop.
    while (taken.size() < 256 && (taken.empty() || taken.back() != fd))
        taken.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(taken.back(), fd);
    pair.client.Shutdown();
    // A second close in Shutdown would hit the new owner of the number, and F_GETFD would then
    // fail.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "a descriptor was closed twice";
    for (int other : taken)
        close(other);
}

TEST_F(VexaSocketTest, SendsToAResetPeerFailTenTimesAboutOneSecondAndTheProcessLives)
{
    ClientPair pair;
    pair.peer->Reset();
    ASSERT_TRUE(Readable(NetTestAccess::Descriptor(pair.client), 2000));
    auto start = Clock::now();
    EXPECT_FALSE(pair.client.SendData("abc", 3));
    // Ten failures with 100 ms sleeps come to about 1000 ms; the bound leaves some slack.
    EXPECT_GE(MsSince(start), 900);
    EXPECT_EQ(log.Count("--SEND FAILED!! -1"), 10u);
    EXPECT_FALSE(pair.client.IsConnected());
    // With the default action still in place a SIGPIPE would end the process, so the sends
    // themselves must avoid raising it.
    EXPECT_TRUE(VexaTest::SigpipeIsDefault());
}

TEST_F(VexaSocketTest, HardErrorsSleepTenTimesOneHundredMilliseconds)
{
    ServerPair pair;
    pair.peer->Reset();
    ASSERT_TRUE(Readable(NetTestAccess::Descriptor(*pair.socket), 2000));
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    EXPECT_FALSE(pair.socket->SendData("abc", 3));
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(10, 100));
}

TEST_F(VexaSocketTest, NothingIsSentWhenNotConnected)
{
    VexaSocket socket;
    ClientSocket client;
    auto start = Clock::now();
    EXPECT_FALSE(socket.SendData("a", 1));
    EXPECT_FALSE(client.SendData("a", 1));
    // Less than one retry sleep, so a socket that is not connected refuses without entering the
    // retries.
    EXPECT_LT(MsSince(start), 100);
    EXPECT_TRUE(log.Lines().empty());
    // Cycle and Shutdown must also cope with a socket that was never connected.
    socket.Cycle();
    socket.Shutdown();
}

} // namespace
