/*
 * Tests a server that accepts on one thread and reports its clients to a manager through
 * ClientAdded and ClientRemoved. The Manager here subscribes a ByteCollector to each client and
 * signals a condition variable, so the test thread can wait for adds and removals. The server must
 * be destroyed before its manager, because its teardown still calls ClientRemoved. Later tests
 * hold the accept thread in a known place, in the kernel or inside ClientAdded, and then call
 * Stop, Start or the destructor.
 */
#include "remote/net/VexaThreadedServerSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/message/BytesHandlerInfo.h"
#include "support/common/BlockedThreads.h"
#include "support/net/NetTestHelpers.h"
#include "support/net/RawPeer.h"
#include "support/net/ReceiverChurn.h"
#include "support/net/RemoteNetFixture.h"

using VexaCore::BytesHandlerInfo;
using VexaCore::IVexaServerSocketClientAppManager;
using VexaCore::IVexaSocketDevice;
using VexaCore::VexaThreadedServerSocket;
using VexaTest::ByteCollector;
using VexaTest::RawConnection;
using VexaTest::RawListener;
using Client = VexaThreadedServerSocket::VexaThreadedSocketClient;

namespace {

// The host's manager: subscribes to each client's bytes as it is added and counts removals.
class Manager : public IVexaServerSocketClientAppManager
{
public:
    void ClientAdded(IVexaSocketDevice* device) override
    {
        // An unchecked downcast: it relies on the server passing its own VexaThreadedSocketClient
        // objects.
        auto* client = static_cast<Client*>(device);
        std::lock_guard<std::mutex> hold(mutex_);
        addedOn.push_back(std::this_thread::get_id());
        // A separate allocation keeps the collector's address fixed for the handler below while
        // the vector grows.
        collectors.push_back(std::make_unique<ByteCollector>());
        client->BytesReceived()->Add(
            new BytesHandlerInfo<ByteCollector>(collectors.back().get(), &ByteCollector::Take));
        // Waiters test the size of clients under the same mutex, so when they see entry n, its
        // collector and thread id are there too.
        clients.push_back(client);
        changed_.notify_all();
    }

    void ClientRemoved(IVexaSocketDevice* device) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Kept as a bare pointer for counting and not followed, since the client may be gone
        // afterwards.
        removed.push_back(device);
        changed_.notify_all();
    }

    // False if count is not reached within five seconds. More clients than asked for also satisfy
    // it.
    bool WaitForAdded(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return clients.size() >= count; });
    }
    bool WaitForRemoved(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return removed.size() >= count; });
    }
    size_t Removed()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return removed.size();
    }

    // Tests read these vectors without the mutex, so an index n may be used only after
    // WaitForAdded(n + 1) has returned, and while no other client is being added.
    std::vector<std::thread::id> addedOn;
    std::vector<std::unique_ptr<ByteCollector>> collectors;
    std::vector<Client*> clients;
    std::vector<IVexaSocketDevice*> removed;

private:
    std::mutex mutex_;
    // Adds and removals share one condition variable, hence notify_all: a single wake-up could go
    // to a waiter for the other event.
    std::condition_variable changed_;
};

class VexaThreadedServerSocketTest : public VexaTest::RemoteNetFixture
{
protected:
    // Listening() turns true just before the accept thread enters accept; Stop in between
    // would end the loop without an accept. Wait until the thread waits in the kernel.
    static void WaitUntilBlockedInAccept()
    {
        // The Linux kernel function in which a blocking TCP accept sleeps.
        auto state = VexaTest::WaitUntilAThreadBlocksIn("inet_csk_accept", 5000);
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE(state, VexaTest::BlockedState::NotSeen) << "the accept thread never blocked";
        if (state == VexaTest::BlockedState::Unknown)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));   // no better signal
    }
};

TEST_F(VexaThreadedServerSocketTest, ClientsAreAddedOnTheAcceptThreadAndBytesFlowBothWays)
{
    Manager manager;
    {
        VexaThreadedServerSocket server(&manager);
        EXPECT_TRUE(log.Contains("Initialised.\n"));
        EXPECT_FALSE(server.Listening()->Get());
        ASSERT_TRUE(server.Start(0));
        // With port 0 the number exists only after the bind, which happens after Start has
        // returned, so GetPort is read once Listening is true.
        ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
        EXPECT_TRUE(log.Contains("listen() is OK!\n"));
        ASSERT_GT(server.GetPort(), 0);

        auto peer = RawConnection::Connect(server.GetPort());
        ASSERT_TRUE(peer);
        ASSERT_TRUE(manager.WaitForAdded(1));
        EXPECT_NE(manager.addedOn[0], std::this_thread::get_id());
        Client* client = manager.clients[0];
        EXPECT_TRUE(log.Contains("VexaThreadedServerSocket ClientAdded: " + std::to_string(client->GetSocket())));
        EXPECT_TRUE(client->Connected()->Get());
        ExpectHygiene();

        ASSERT_TRUE(peer->Send("to the server"));
        ASSERT_TRUE(manager.collectors[0]->WaitForBytes(13, 5000));
        EXPECT_EQ(manager.collectors[0]->Text(), "to the server");
        // Reading happens off the test thread as well, so a host's handlers must expect to be
        // called there.
        EXPECT_NE(manager.collectors[0]->Threads()[0], std::this_thread::get_id());

        ASSERT_TRUE(client->SendData("to the client", 13));
        auto got = peer->ReadExactly(13, 5000);
        EXPECT_EQ(std::string(got.begin(), got.end()), "to the client");
    }
    // The peer is destroyed just before the server, so the removal may come from its close or from
    // the teardown. Either way it must have happened once by the time the destructor returns.
    EXPECT_EQ(manager.Removed(), 1u);
}

TEST_F(VexaThreadedServerSocketTest, APeerCloseOrResetEndsTheClientExactlyOnce)
{
    for (bool reset : {false, true}) {
        log.Clear();
        Manager manager;
        {
            VexaThreadedServerSocket server(&manager);
            server.Start(0);
            ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
            auto peer = RawConnection::Connect(server.GetPort());
            ASSERT_TRUE(manager.WaitForAdded(1));
            // Noted while the client is alive, because the shutdown line is matched by this
            // number.
            const int fd = manager.clients[0]->GetSocket();
            if (reset)
                peer->Reset();
            else
                peer->Close();
            ASSERT_TRUE(manager.WaitForRemoved(1)) << (reset ? "reset" : "close");
            // The removal and this line are separate events, so the test waits for the line before
            // the server goes.
            ASSERT_TRUE(log.WaitFor("VexaThreadedSocketClient Shutdown " + std::to_string(fd), 5000));
        }
        // Counted after the destructor, so a second removal during teardown would show up here.
        EXPECT_EQ(manager.Removed(), 1u) << (reset ? "reset" : "close");
        EXPECT_EQ(log.Count("VexaThreadedSocketClient Shutdown"), 1u);
    }
}

TEST_F(VexaThreadedServerSocketTest, AClientThatHasEndedRefusesToSend)
{
    // A manager that still sends from ClientRemoved must be refused, not reach a dead socket.
    struct LateSender : Manager
    {
        // -1 means ClientRemoved has not run, 0 that the send was refused and 1 that it was
        // accepted.
        std::atomic<int> result{-1};
        void ClientRemoved(IVexaSocketDevice* device) override
        {
            // Stored before the base class records the removal, so a successful WaitForRemoved
            // implies that the result is set.
            result = device->SendData("late", 4) ? 1 : 0;
            Manager::ClientRemoved(device);
        }
    } manager;
    {
        VexaThreadedServerSocket server(&manager);
        server.Start(0);
        ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
        auto peer = RawConnection::Connect(server.GetPort());
        ASSERT_TRUE(manager.WaitForAdded(1));
        peer->Close();
        ASSERT_TRUE(manager.WaitForRemoved(1));
    }
    // Expecting 0 rather than "not 1" also proves that the callback ran.
    EXPECT_EQ(manager.result.load(), 0);
}

TEST_F(VexaThreadedServerSocketTest, DestructionReturnsPromptlyWhateverTheThreadsAreDoing)
{
    // While accept blocks.
    {
        // On the heap so that it can be freed right after the server: a thread that outlived the
        // destructor would then call into freed memory.
        auto manager = std::make_unique<Manager>();
        auto server = std::make_unique<VexaThreadedServerSocket>(manager.get());
        server->Start(0);
        ASSERT_TRUE(VexaTest::WaitForValue(server->Listening(), true, 5000));
        VexaTest::ReturnsWithin(5000, "destruction while accepting", [&] { server.reset(); });
        manager.reset();
    }
    // With two clients connected: both are removed before the destructor returns, and the
    // manager can go right after.
    {
        auto manager = std::make_unique<Manager>();
        auto server = std::make_unique<VexaThreadedServerSocket>(manager.get());
        server->Start(0);
        ASSERT_TRUE(VexaTest::WaitForValue(server->Listening(), true, 5000));
        auto first = RawConnection::Connect(server->GetPort());
        auto second = RawConnection::Connect(server->GetPort());
        // Both clients must have been added first, otherwise the count of two removals below would
        // depend on timing.
        ASSERT_TRUE(manager->WaitForAdded(2));
        VexaTest::ReturnsWithin(5000, "destruction with two clients", [&] { server.reset(); });
        EXPECT_EQ(manager->Removed(), 2u);
        manager.reset();
        EXPECT_TRUE(first->ReadUntilClosed(2000).empty());
        EXPECT_TRUE(second->ReadUntilClosed(2000).empty());
        EXPECT_TRUE(first->SawEof() && second->SawEof());
    }
    // During the wait before listening again (the port is taken).
    {
        RawListener holder;
        auto manager = std::make_unique<Manager>();
        auto server = std::make_unique<VexaThreadedServerSocket>(manager.get());
        log.Clear();
        server->Start(holder.Port());
        // 98 is EADDRINUSE on Linux. Once it is logged, the server has failed this attempt and is
        // due to wait for the next.
        ASSERT_TRUE(log.WaitFor("Bind failed with error code : 98", 5000));
        VexaTest::ReturnsWithin(5000, "destruction while waiting to listen", [&] { server.reset(); });
        EXPECT_FALSE(log.Contains("listen() is OK!"));
    }
}

TEST_F(VexaThreadedServerSocketTest, StopLetsABlockedAcceptWaitAndStartListensAgain)
{
    Manager manager;
    VexaThreadedServerSocket server(&manager);
    server.Start(0);
    ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
    WaitUntilBlockedInAccept();
    EXPECT_TRUE(server.Stop());
    EXPECT_TRUE(server.Listening()->Get()) << "Stop does not interrupt the accept";

    // The accept of the first run may still be blocked when this Start arrives.
    server.Start(0);
    // Listening was still true from the first run, so this wait may pass at once. The client added
    // below is the proof that connections are accepted again.
    ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
    auto peer = RawConnection::Connect(server.GetPort());
    ASSERT_TRUE(peer);
    EXPECT_TRUE(manager.WaitForAdded(1));
}

// The accept that Stop left waiting returns with a client: it is served like any other (added,
// read, able to send) and removed when the server goes.
TEST_F(VexaThreadedServerSocketTest, AClientAcceptedAfterStopIsServedUntilTheServerGoes)
{
    Manager manager;
    {
        VexaThreadedServerSocket server(&manager);
        server.Start(0);
        ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
        // Read before Stop; the listener behind this port stays open as long as the accept is
        // blocked.
        const int port = server.GetPort();
        WaitUntilBlockedInAccept();
        EXPECT_TRUE(server.Stop());

        auto peer = RawConnection::Connect(port);
        // This connection is what ends the waiting accept.
        ASSERT_TRUE(peer);
        ASSERT_TRUE(manager.WaitForAdded(1)) << "the client accepted after Stop was not added";
        ASSERT_TRUE(peer->Send("after stop"));
        ASSERT_TRUE(manager.collectors[0]->WaitForBytes(10, 5000));
        EXPECT_EQ(manager.collectors[0]->Text(), "after stop");
        ASSERT_TRUE(manager.clients[0]->SendData("served", 6));
        auto got = peer->ReadExactly(6, 5000);
        EXPECT_EQ(std::string(got.begin(), got.end()), "served");
        // The accept loop has ended: the listener is gone.
        EXPECT_TRUE(VexaTest::WaitForValue(server.Listening(), false, 5000));
    }
    // One removal in total, although this client was accepted after Stop.
    EXPECT_EQ(manager.Removed(), 1u);
}

// The accept thread is inside the host's ClientAdded when the host restarts the server: Start
// answers at once, and the server listens again once ClientAdded has returned.
TEST_F(VexaThreadedServerSocketTest, AStartRightAfterStopAnswersAtOnceWhileClientAddedRuns)
{
    // Holds the accept thread inside the first ClientAdded. The base call comes after the release,
    // so WaitForAdded cannot see that client while it is held; the test waits on inside instead.
    struct SlowManager : Manager
    {
        std::latch inside{1};
        std::latch release{1};
        std::atomic<int> added{0};
        void ClientAdded(IVexaSocketDevice* device) override
        {
            // Later clients pass straight through, and inside is counted down just once, as a
            // latch requires.
            if (added.fetch_add(1) == 0) {
                inside.count_down();
                release.wait();
            }
            Manager::ClientAdded(device);
        }
    } manager;
    {
        VexaThreadedServerSocket server(&manager);
        server.Start(0);
        ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
        auto first = RawConnection::Connect(server.GetPort());
        ASSERT_TRUE(first);
        manager.inside.wait();

        EXPECT_TRUE(server.Stop());
        // Started on another thread, so a Start that waits for the accept thread appears as a
        // timeout and not as a deadlock.
        auto restart = std::async(std::launch::async, [&] { return server.Start(0); });
        EXPECT_EQ(restart.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "Start waited for the accept thread inside ClientAdded";
        // Must come before get: if Start did wait for the accept thread, nothing else would let it
        // finish.
        manager.release.count_down();
        EXPECT_TRUE(restart.get());

        ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
        auto second = RawConnection::Connect(server.GetPort());
        ASSERT_TRUE(second);
        // The held client and the one that arrived after the restart.
        EXPECT_TRUE(manager.WaitForAdded(2));
    }
    // Stop and Start in between neither lost a client nor reported one twice.
    EXPECT_EQ(manager.Removed(), 2u);
}

TEST_F(VexaThreadedServerSocketTest, ReceiversAddedWhileAPeerStreamsGetEveryByteThatArrivesAfter)
{
    Manager manager;
    VexaThreadedServerSocket server(&manager);
    server.Start(0);
    ASSERT_TRUE(VexaTest::WaitForValue(server.Listening(), true, 5000));
    auto peer = RawConnection::Connect(server.GetPort());
    ASSERT_TRUE(peer);
    ASSERT_TRUE(manager.WaitForAdded(1));
    // The new receivers join the manager's own collector, which has been subscribed since
    // ClientAdded. 2u << 20 is 2,097,152.
    VexaTest::ExpectReceiversAddedWhileStreamingGetEveryLaterByte(
        manager.clients[0]->BytesReceived(), *peer, 2u << 20, 24);
}

} // namespace
