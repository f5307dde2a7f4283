/*
 * Drives a polling ServerSocket over real loopback connections, from accepting and reading to
 * removal and teardown. The server makes progress when a test calls Cycle, so the tests connect
 * raw peers first and then spin CycleUntil on a condition. RecordingFactory gives the server one
 * RecordingApp per client, and each app writes what it sees into an AppRecord that the factory
 * owns. The records stay readable after the server has deleted the apps, which is why a factory
 * has to be declared before the server that uses it.
 */
#include "remote/net/ServerSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <vector>

#include "platform/PlatformSleep.h"
#include "remote/net/AppServerEmpty.h"
#include "remote/net/IAppServerFactory.h"
#include "support/net/RemoteNetFixture.h"
#include "support/net/NetTestAccess.h"
#include "support/net/RawPeer.h"

using VexaCore::IAppServer;
using VexaCore::IAppServerFactory;
using VexaCore::IVexaSocket;
using VexaCore::NetTestAccess;
using VexaCore::ServerSocket;
using VexaTest::RawConnection;
using VexaTest::RawListener;

namespace {

using Clock = std::chrono::steady_clock;

// What the test's application objects saw, kept by the factory so it outlives them.
struct AppRecord
{
    std::string bytes;
    int cycles = 0;
    bool shutdown = false;
    bool deleted = false;
    bool shutdownBeforeDelete = false;
    // Not owned. It leads to the client's descriptor, so it may be followed only while the server
    // still holds that client.
    IVexaSocket* socket = nullptr;
};

// Holds references into the factory: the record it writes to and the string it sends. The string
// is read afresh on each Cycle, so a later change to the factory's field also reaches apps that
// already exist.
class RecordingApp : public IAppServer
{
public:
    RecordingApp(AppRecord& record, IVexaSocket* socket, const std::string* sendEachCycle)
        : record_(record), socket_(socket), sendEachCycle_(sendEachCycle)
    {
    }
    ~RecordingApp() override
    {
        // Copying shutdown at this moment fixes the order of the two calls: a Shutdown that had
        // not run by now leaves shutdownBeforeDelete false.
        record_.deleted = true;
        record_.shutdownBeforeDelete = record_.shutdown;
    }
    void ReceiveBytes(const char* bytes, int count) override { record_.bytes.append(bytes, static_cast<size_t>(count)); }
    void Shutdown() override { record_.shutdown = true; }
    void Cycle() override
    {
        ++record_.cycles;
        // An empty string means no traffic, so tests that leave sendEachCycle alone get apps that
        // only count and record.
        if (sendEachCycle_ != nullptr && !sendEachCycle_->empty())
            socket_->SendData(sendEachCycle_->data(), static_cast<int>(sendEachCycle_->size()));
    }

private:
    AppRecord& record_;
    IVexaSocket* socket_;
    const std::string* sendEachCycle_;
};

class RecordingFactory : public IAppServerFactory
{
public:
    IAppServer* Create(IVexaSocket* socket) override
    {
        // Each record has its own allocation because the app keeps a reference to it; records
        // stored by value would move when the vector grows.
        records.push_back(std::make_unique<AppRecord>());
        records.back()->socket = socket;
        // Ownership passes to the caller. The index in records is the order of creation, which the
        // tests use to match records to peers.
        return new RecordingApp(*records.back(), socket, &sendEachCycle);
    }

    std::vector<std::unique_ptr<AppRecord>> records;
    std::string sendEachCycle;
};

// Waits until the server side of a client has something to read (data, a close or a reset).
bool ServerSideReadable(const AppRecord& record)
{
    // poll reports errors and hang-ups even when only POLLIN is requested, so a reset also makes
    // this return 1.
    pollfd entry{NetTestAccess::Descriptor(*dynamic_cast<VexaCore::VexaSocket*>(record.socket)), POLLIN, 0};
    return poll(&entry, 1, 2000) == 1;
}

// Cycles the server until done() holds; false after five seconds.
template <class Done>
bool CycleUntil(ServerSocket& server, Done done)
{
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first Cycle, so one that already holds costs no Cycle.
    // The loop does not sleep between rounds.
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        server.Cycle();
    }
    return true;
}

class ServerSocketTest : public VexaTest::RemoteNetFixture
{
};

TEST_F(ServerSocketTest, EachClientsBytesReachItsOwnApplicationInOrder)
{
    RecordingFactory factory;
    // Port 0 lets the kernel choose a free port, and GetPort tells the peers which one it was.
    ServerSocket server(0, &factory, "127.0.0.1");
    ASSERT_TRUE(server.IsListening());
    EXPECT_TRUE(log.Contains("ServerSocket! Created!"));
    // The kernel completes these connections from the listen backlog, so all three can connect
    // before the first Cycle. They are then taken in connection order: silent is record 0, first
    // is 1 and second is 2.
    auto silent = RawConnection::Connect(server.GetPort());
    auto first = RawConnection::Connect(server.GetPort());
    auto second = RawConnection::Connect(server.GetPort());
    ASSERT_TRUE(silent && first && second);
    ASSERT_TRUE(CycleUntil(server, [&] { return server.NmrClient() == 3; }));
    EXPECT_EQ(log.Count("Connected Client! "), 3u);
    for (auto& record : factory.records) {
        int fd = NetTestAccess::Descriptor(*dynamic_cast<VexaCore::VexaSocket*>(record->socket));
        EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "accepted sockets must not block the loop";
    }
    ExpectHygiene();

    // A client that sends nothing never holds the loop up.
    for (const char* piece : {"one ", "two ", "three"}) {
        ASSERT_TRUE(first->Send(std::string("a-") + piece));
        ASSERT_TRUE(second->Send(std::string("b-") + piece));
    }
    // TCP may merge or split the pieces, so the wait is on the total: "a-one " and "a-two " are 6
    // bytes each and "a-three" is 7, which makes 19.
    ASSERT_TRUE(CycleUntil(server, [&] {
        return factory.records[1]->bytes.size() == 19 && factory.records[2]->bytes.size() == 19;
    }));
    EXPECT_EQ(factory.records[0]->bytes, "");
    EXPECT_EQ(factory.records[1]->bytes, "a-one a-two a-three");
    EXPECT_EQ(factory.records[2]->bytes, "b-one b-two b-three");
    EXPECT_GT(factory.records[1]->cycles, 0);
    silent.reset();
}

TEST_F(ServerSocketTest, WithoutAFactoryEveryClientGetsTheSharedEmptyApplication)
{
    {
        ServerSocket server(0, nullptr, "127.0.0.1");
        auto client = RawConnection::Connect(server.GetPort());
        ASSERT_TRUE(client);
        ASSERT_TRUE(CycleUntil(server, [&] { return server.NmrClient() == 1; }));
        ASSERT_TRUE(client->Send("ignored"));
        server.Cycle();
    }   // the connection is shut down here; AppServerEmpty::App must survive it
    // Calling into the shared object after the server has gone exercises it once more past the
    // teardown.
    VexaCore::AppServerEmpty::App.Cycle();
}

TEST_F(ServerSocketTest, APortHeldByAnotherServerCannotBeBoundAndNothingIsAccepted)
{
    RawListener holder;
    RecordingFactory factory;
    ServerSocket server(holder.Port(), &factory, "127.0.0.1");
    EXPECT_FALSE(server.IsListening());
    // 98 is EADDRINUSE on Linux.
    EXPECT_TRUE(log.Contains("Bind failed with error code : 98"));
    EXPECT_FALSE(log.Contains("Bind done"));
    // This connection waits in the holder's queue, so the Cycle below runs while a client is
    // pending on that very port.
    auto client = RawConnection::Connect(holder.Port());
    ASSERT_TRUE(client);
    server.Cycle();
    EXPECT_EQ(server.NmrClient(), 0);
    EXPECT_TRUE(factory.records.empty());
}

TEST_F(ServerSocketTest, SendDataTriesEveryClientAndAnswersWhetherThereWasOne)
{
    RecordingFactory factory;
    ServerSocket server(0, &factory, "127.0.0.1");
    EXPECT_FALSE(server.SendData("x", 1));

    // Connected and accepted one at a time, so that record 0 is certainly the client that gets
    // reset.
    auto gone = RawConnection::Connect(server.GetPort());
    ASSERT_TRUE(CycleUntil(server, [&] { return server.NmrClient() == 1; }));
    auto alive = RawConnection::Connect(server.GetPort());
    ASSERT_TRUE(CycleUntil(server, [&] { return server.NmrClient() == 2; }));
    gone->Reset();
    // Until the reset has arrived, a send could still succeed into the kernel's buffer and the
    // count of ten failures would be off.
    ASSERT_TRUE(ServerSideReadable(*factory.records[0]));

    VexaCore::Platform::ScopedSleepRecorder sleeps;   // the ten retries must not cost a second
    log.Clear();
    // The answer is true although one client's send gave up: it reports that there was a client,
    // not that delivery worked.
    EXPECT_TRUE(server.SendData("ping", 4));
    EXPECT_EQ(log.Count("--SEND FAILED!! -1"), 10u) << "the reset client was tried";
    auto got = alive->ReadExactly(4, 2000);
    EXPECT_EQ(std::string(got.begin(), got.end()), "ping") << "the other client was tried as well";
}

TEST_F(ServerSocketTest, AClientWhoseSendsGaveUpIsRemovedInTheSameCycle)
{
    RecordingFactory factory;
    factory.sendEachCycle = "tick";
    ServerSocket server(0, &factory, "127.0.0.1");
    auto client = RawConnection::Connect(server.GetPort());
    ASSERT_TRUE(CycleUntil(server, [&] { return server.NmrClient() == 1; }));
    client->Reset();
    ASSERT_TRUE(ServerSideReadable(*factory.records[0]));

    VexaCore::Platform::ScopedSleepRecorder sleeps;
    log.Clear();
    // A single Cycle has to cover the app's send, its ten failed tries and the removal, because
    // the count is checked straight after it.
    server.Cycle();
    EXPECT_TRUE(log.Contains("Send Failed: (-1): \r\n"));
    EXPECT_EQ(server.NmrClient(), 0) << "removed in the Cycle whose send gave up";
    EXPECT_TRUE(log.Contains("Removed 0"));
    ASSERT_EQ(factory.records.size(), 1u);
    EXPECT_TRUE(factory.records[0]->shutdown);
    EXPECT_TRUE(factory.records[0]->deleted);
    EXPECT_TRUE(factory.records[0]->shutdownBeforeDelete);
}

TEST_F(ServerSocketTest, DestructionClosesEveryClientAndTheListener)
{
    std::unique_ptr<RawConnection> first;
    std::unique_ptr<RawConnection> second;
    RecordingFactory factory;
    {
        ServerSocket server(0, &factory, "127.0.0.1");
        first = RawConnection::Connect(server.GetPort());
        second = RawConnection::Connect(server.GetPort());
        ASSERT_TRUE(CycleUntil(server, [&] { return server.NmrClient() == 2; }));
    }
    for (auto* client : {first.get(), second.get()}) {
        // The apps had nothing to send, so a single byte here would be unexpected.
        EXPECT_TRUE(client->ReadUntilClosed(2000).empty());
        EXPECT_TRUE(client->SawEof()) << "an orderly close, not a reset";
    }
    for (auto& record : factory.records)
        EXPECT_TRUE(record->shutdown && record->deleted);
    first.reset();
    second.reset();
    // The fixture checks that the descriptor count is back where it started.
}

TEST_F(ServerSocketTest, GetPortIsTheBoundEphemeralPortOnTheGivenAddress)
{
    ServerSocket server(0, nullptr, "127.0.0.1");
    ASSERT_TRUE(server.IsListening());
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(NetTestAccess::ListeningDescriptor(server), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(server.GetPort(), ntohs(bound.sin_port));
    EXPECT_NE(server.GetPort(), 0);
    // The address arrives in network byte order, while the INADDR constants are in host order.
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

    ServerSocket everywhere(0, nullptr, nullptr);
    // getsockname overwrites length with the size it stored, so it is set again before reuse.
    length = sizeof bound;
    ASSERT_EQ(getsockname(NetTestAccess::ListeningDescriptor(everywhere), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    // A null address binds to all interfaces.
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_ANY);

    ServerSocket badAddress(0, nullptr, "not-an-address");
    EXPECT_FALSE(badAddress.IsListening());
}

} // namespace
