/*
 * Exercises a client that connects, reads and reconnects on its own thread, with raw listeners
 * playing the service. Tests call Start and then wait on Connected or on log lines, since results
 * arrive from the other thread. Refused ports, accepted connections and full backlogs put that
 * thread into a known state, in which Stop, Start or destruction must still return promptly.
 */
#include "remote/net/VexaThreadedClientSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <string>

#include "remote/message/BytesHandlerInfo.h"
#include "support/net/NetTestHelpers.h"
#include "support/net/RawPeer.h"
#include "support/net/ReceiverChurn.h"
#include "support/net/RemoteNetFixture.h"

using VexaCore::BytesHandlerInfo;
using VexaCore::VexaThreadedClientSocket;
using VexaTest::ByteCollector;
using VexaTest::RawConnection;
using VexaTest::RawListener;

namespace {

using Clock = std::chrono::steady_clock;

// Positive when b is the later point; callers pass the earlier one first.
long MsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

class VexaThreadedClientSocketTest : public VexaTest::RemoteNetFixture
{
};

TEST_F(VexaThreadedClientSocketTest, RetriesOncePerSecondUntilTheServiceIsUpThenBytesFlowBothWays)
{
    RawListener port(5, false);   // refuses until it listens
    ByteCollector collector;
    VexaThreadedClientSocket client;
    client.BytesReceived()->Add(new BytesHandlerInfo<ByteCollector>(&collector, &ByteCollector::Take));
    // Refused, and not kept for later either: the first 15 bytes the peer reads at the end are
    // exactly "from the client".
    EXPECT_FALSE(client.SendData("early", 5));
    ASSERT_TRUE(client.Start("127.0.0.1", port.Port()));

    // 111 is ECONNREFUSED on Linux. Two such lines are needed to measure the gap between attempts.
    ASSERT_TRUE(log.WaitForCount("VexaThreadedClientSocket Not Connected 111", 2, 5000));
    auto times = log.TimesOf("VexaThreadedClientSocket Not Connected");
    EXPECT_GE(MsBetween(times[0], times[1]), 1000);

    ASSERT_TRUE(port.StartListening());
    ASSERT_TRUE(VexaTest::WaitForValue(client.Connected(), true, 5000));
    // The log line and the Connected value are separate events on the client's thread, so each is
    // waited for.
    EXPECT_TRUE(log.WaitFor("VexaThreadedClientSocket Connected", 5000));
    EXPECT_TRUE(client.IsConnected());
    auto peer = port.Accept(5000);
    ASSERT_TRUE(peer);
    ExpectHygiene();

    ASSERT_TRUE(peer->Send("from the peer"));
    // "from the peer" is 13 bytes, which may arrive in more than one run.
    ASSERT_TRUE(collector.WaitForBytes(13, 5000));
    EXPECT_EQ(collector.Text(), "from the peer");
    ASSERT_TRUE(client.SendData("from the client", 15));
    auto got = peer->ReadExactly(15, 5000);
    EXPECT_EQ(std::string(got.begin(), got.end()), "from the client");
}

TEST_F(VexaThreadedClientSocketTest, APeerThatAcceptsAndClosesSeesAtMostOneConnectionASecond)
{
    RawListener listener;
    VexaThreadedClientSocket client;
    ASSERT_TRUE(client.Start("127.0.0.1", listener.Port()));
    std::vector<Clock::time_point> accepted;
    for (int i = 0; i < 3; ++i) {
        auto peer = listener.Accept(5000);
        ASSERT_TRUE(peer) << "connection " << i;
        // Stamped before the close, so each gap runs from accept to accept and includes whatever
        // the client does about the lost connection.
        accepted.push_back(Clock::now());
        peer->Close();
    }
    EXPECT_GE(MsBetween(accepted[0], accepted[1]), 1000);
    EXPECT_GE(MsBetween(accepted[1], accepted[2]), 1000);
    EXPECT_TRUE(log.WaitForCount("VexaThreadedClientSocket Connected", 3, 5000));
}

TEST_F(VexaThreadedClientSocketTest, NamesResolveThroughTheSystemResolver)
{
    RawListener listener;   // 127.0.0.1: "localhost" may list ::1 first, which is refused
    VexaThreadedClientSocket client;
    ASSERT_TRUE(client.Start("localhost", listener.Port()));
    // The kernel can complete the connection from the backlog, so the client may report connected
    // before Accept is called.
    ASSERT_TRUE(VexaTest::WaitForValue(client.Connected(), true, 5000));
    EXPECT_NE(listener.Accept(5000), nullptr);
}

TEST_F(VexaThreadedClientSocketTest, AHostOfMoreThan99CharactersStartsNothing)
{
    VexaThreadedClientSocket client;
    // 100 is the first length over the limit. Start answers false, and the absent "Not Connected"
    // line shows that no attempt was made.
    EXPECT_FALSE(client.Start(std::string(100, 'h').c_str(), 1707));
    EXPECT_TRUE(log.Contains("VexaThreadedClientSocket host too long (100)"));
    EXPECT_FALSE(log.Contains("Not Connected"));
}

// A receiver that blocks inside its first run of bytes until released.
struct BlockingReceiver
{
    std::latch inside{1};
    std::latch release{1};
    std::atomic<int> calls{0};
    void Take(const char*, int)
    {
        // Only the first call blocks. Later runs, including those of the next connection, return
        // at once, and inside must not be counted down below zero.
        if (calls.fetch_add(1) > 0)
            return;
        inside.count_down();
        release.wait();
    }
};

// Start after Stop never waits for the old thread, whatever holds it up; that thread connects
// again once its pass has ended.
TEST_F(VexaThreadedClientSocketTest, AStartRightAfterStopAnswersAtOnceWhileTheOldThreadIsBusy)
{
    // Inside a host's receiver.
    {
        RawListener listener;
        // Declared before the client, so it is destroyed after it and outlives the handler that
        // points to it.
        BlockingReceiver receiver;
        VexaThreadedClientSocket client;
        client.BytesReceived()->Add(
            new BytesHandlerInfo<BlockingReceiver>(&receiver, &BlockingReceiver::Take));
        ASSERT_TRUE(client.Start("127.0.0.1", listener.Port()));
        auto first = listener.Accept(5000);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->Send("x"));
        // From here on the client's thread is certainly held inside Take.
        receiver.inside.wait();

        EXPECT_TRUE(client.Stop());
        // Start runs on another thread, so one that blocks shows up as a timeout here instead of
        // hanging the test.
        auto restart = std::async(std::launch::async,
                                  [&] { return client.Start("127.0.0.1", listener.Port()); });
        EXPECT_EQ(restart.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "Start waited for a thread inside a receiver";
        // Released before get, because a Start that did wait for the old thread could not finish
        // otherwise.
        receiver.release.count_down();
        EXPECT_TRUE(restart.get());
        auto second = listener.Accept(5000);
        EXPECT_TRUE(second) << "the old thread did not connect again";
        EXPECT_TRUE(VexaTest::WaitForValue(client.Connected(), true, 5000));
    }
    // Inside a connect that would wait twenty seconds (a full backlog).
    {
        // With the backlog full, a further connect gets no answer and stays pending, unlike a
        // refused one, which fails at once.
        RawListener full(0);
        full.FillBacklog();
        VexaThreadedClientSocket client;
        ASSERT_TRUE(client.Start("127.0.0.1", full.Port()));
        // Give the thread the chance to reach its connect; absence of a result is all we need.
        EXPECT_FALSE(VexaTest::WaitForValue(client.Connected(), true, 100));
        EXPECT_TRUE(client.Stop());
        auto took = VexaTest::ReturnsWithin(5000, "Start during a slow connect", [&] {
            EXPECT_TRUE(client.Start("127.0.0.1", full.Port()));
        });
        // This is the real bound; the 5000 above is the outer limit for the helper.
        EXPECT_LT(took.count(), 1000);
    }
}

TEST_F(VexaThreadedClientSocketTest, ReceiversAddedWhileAPeerStreamsGetEveryByteThatArrivesAfter)
{
    RawListener listener;
    VexaThreadedClientSocket client;
    ASSERT_TRUE(client.Start("127.0.0.1", listener.Port()));
    // The connection is known to exist before the helper starts streaming through it.
    auto peer = listener.Accept(5000);
    ASSERT_TRUE(peer);
    VexaTest::ExpectReceiversAddedWhileStreamingGetEveryLaterByte(client.BytesReceived(), *peer,
                                                                  2u << 20, 24);
}

TEST_F(VexaThreadedClientSocketTest, DestructionReturnsPromptlyWhateverTheThreadIsDoing)
{
    // Connecting to a full backlog (the connect would wait twenty seconds).
    {
        RawListener full(0);
        full.FillBacklog();
        auto client = std::make_unique<VexaThreadedClientSocket>();
        client->Start("127.0.0.1", full.Port());
        // Give the thread the chance to reach its connect; absence of a result is all we need.
        EXPECT_FALSE(VexaTest::WaitForValue(client->Connected(), true, 100));
        VexaTest::ReturnsWithin(5000, "destruction while connecting", [&] { client.reset(); });
    }
    // Receiving.
    {
        RawListener listener;
        auto client = std::make_unique<VexaThreadedClientSocket>();
        client->Start("127.0.0.1", listener.Port());
        ASSERT_TRUE(VexaTest::WaitForValue(client->Connected(), true, 5000));
        auto peer = listener.Accept(5000);
        VexaTest::ReturnsWithin(5000, "destruction while receiving", [&] { client.reset(); });
        // The client sent nothing, so the stream has to end without a byte.
        EXPECT_TRUE(peer->ReadUntilClosed(2000).empty());
        EXPECT_TRUE(peer->Ended());
    }
    // Waiting before the next attempt.
    {
        RawListener port(5, false);
        auto client = std::make_unique<VexaThreadedClientSocket>();
        // Drops the lines of the blocks above, so the wait below matches this client's own
        // failure.
        log.Clear();
        client->Start("127.0.0.1", port.Port());
        ASSERT_TRUE(log.WaitFor("VexaThreadedClientSocket Not Connected", 5000));
        auto took = VexaTest::ReturnsWithin(5000, "destruction while waiting", [&] { client.reset(); });
        // Attempts are at least a second apart, so finishing sooner right after a failure means
        // the wait was cut short.
        EXPECT_LT(took.count(), 1000) << "the wait between attempts was not woken";
    }
}

} // namespace
