/*
 * Runs the simulated remote service on real loopback sockets and checks what it sends, records and
 * closes. Most tests start a service, connect a raw client, send hand-built frames and compare the
 * replies as hex text; one uses the system's own socket, sender and parser instead. The service
 * works alongside the test, so the tests wait for counts of connections, requests or removals
 * before they rely on its records. Connections are numbered from 1 in the order they are accepted,
 * which several expectations depend on.
 */
#include "sim/remote/SimRemoteService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "remote/message/BytesHandlerInfo.h"
#include "remote/message/IVexaMessage.h"
#include "remote/message/StandardHandlerInfo.h"
#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessageParser.h"
#include "remote/message/VexaMessageSender.h"
#include "remote/net/ClientSocket.h"
#include "support/common/RecordingLog.h"
#include "support/net/NetHygiene.h"
#include "support/net/NetTestAccess.h"
#include "support/net/RawPeer.h"

using VexaCore::ClientSocket;
using VexaCore::IVexaMessage;
using VexaSim::SimRemoteAction;
using VexaSim::SimRemoteCall;
using VexaSim::SimRemoteEventKind;
using VexaSim::SimRemoteService;
using VexaTest::RawBytes;
using VexaTest::RawConnection;
namespace Raw = VexaTest::Raw;

namespace {

using Clock = std::chrono::steady_clock;

const char* const Poll = "23 01 00 00 00 D6 00 00 00 00 00 00 00 0D 0A";
// The reply to Poll for a device count of 3: the same ids, length 4 and the count as a
// little-endian int32, 19 bytes in all.
const char* const CountThree = "23 01 00 00 00 D6 00 00 00 04 00 00 00 03 00 00 00 0D 0A";

class SimRemoteServiceTest : public VexaTest::NetHygieneFixture
{
protected:
    void SetUp() override
    {
        // Comes before the base set-up, so that the base fixture already starts from reset process
        // flags.
        VexaCore::NetTestAccess::ResetProcessFlags();
        NetHygieneFixture::SetUp();
    }

    VexaTest::RecordingLog log;
};

TEST_F(SimRemoteServiceTest, ListensOnLoopbackOnItsOwnPortAndStopClosesEveryClient)
{
    SimRemoteService first;
    SimRemoteService second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    EXPECT_GT(first.Port(), 0);
    EXPECT_GT(second.Port(), 0);
    EXPECT_NE(first.Port(), second.Port());
    EXPECT_TRUE(log.Contains("Bind done"));

    auto a = RawConnection::Connect(first.Port());
    auto b = RawConnection::Connect(first.Port());
    ASSERT_TRUE(a && b);
    // A client's connect can succeed before the service has accepted it. Without this wait, Stop()
    // might find fewer than two clients and the removal count below would vary.
    ASSERT_TRUE(first.WaitForConnections(2, 5000));
    ExpectHygiene();

    first.Stop();
    EXPECT_FALSE(first.IsRunning());
    for (auto* client : {a.get(), b.get()}) {
        // The clients must see a plain end of stream with no stray bytes before it.
        EXPECT_TRUE(client->ReadUntilClosed(2000).empty());
        EXPECT_TRUE(client->SawEof());
    }
    EXPECT_EQ(first.ConnectionsRemoved(), 2);

    // A restart may take the same port again, old connections notwithstanding.
    const int port = first.Port();
    ASSERT_TRUE(first.Start(port));
    EXPECT_EQ(first.Port(), port);
    auto c = RawConnection::Connect(port);
    EXPECT_TRUE(c);

    // The port of a running service cannot be taken.
    SimRemoteService third;
    EXPECT_FALSE(third.Start(second.Port()));
}

TEST_F(SimRemoteServiceTest, TheDeviceCountPollIsAnsweredByteForByte)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    service.SetDeviceCount(3);
    auto client = RawConnection::Connect(service.Port());
    ASSERT_TRUE(client->Send(Raw::Hex(Poll)));
    EXPECT_EQ(Raw::ToHex(client->ReadExactly(19, 5000)), CountThree);
    // Guards against a second reply or trailing bytes, which an exact read of 19 bytes would not
    // notice.
    EXPECT_TRUE(client->NothingArrivesWithin(20));

    // The count is changed while the service runs and must show in the next reply on the same
    // connection.
    service.SetDeviceCount(5);
    ASSERT_TRUE(client->Send(Raw::Hex(Poll)));
    EXPECT_EQ(Raw::ToHex(client->ReadExactly(19, 5000)),
              "23 01 00 00 00 D6 00 00 00 04 00 00 00 05 00 00 00 0D 0A");

    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].connection, 1);
    EXPECT_EQ(requests[0].classId, 1);
    EXPECT_EQ(requests[0].methodId, 214);
    EXPECT_TRUE(requests[0].payload.empty());
    // The raw bytes cover the whole frame, with "#" and footer, while the payload of a poll is
    // empty.
    EXPECT_EQ(Raw::ToHex(requests[0].raw), Poll);
    EXPECT_TRUE(requests[0].handled);
    EXPECT_LE(requests[0].arrival, requests[1].arrival);
}

// Collects what the system's parser delivers.
struct Replies
{
    std::vector<std::pair<int, int>> ids;
    std::vector<std::vector<char>> payloads;
    // Copies the ids and the payload out, so the checks do not depend on how long the message
    // lives.
    void Take(IVexaMessage* message)
    {
        ids.emplace_back(message->GetHeader()->GetClassID(), message->GetHeader()->GetMethodID());
        payloads.emplace_back(message->GetData(), message->GetData() + message->GetDataLength());
    }
};

// Joins the socket to the parser: bytes the client receives go straight into AddData().
struct ParserFeed
{
    VexaCore::VexaMessageParser* parser;
    void Take(const char* bytes, int count) { parser->AddData(bytes, count); }
};

TEST_F(SimRemoteServiceTest, TheSystemsClientSocketSenderAndParserCompleteAnExchange)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    service.SetDeviceCount(4);

    ClientSocket client("127.0.0.1", service.Port());
    ASSERT_TRUE(client.IsConnected());
    VexaCore::VexaMessageParser parser;
    Replies replies;
    ParserFeed feed{&parser};
    // Both handlers point at locals of this test, so feed, replies and parser must exist for as
    // long as the client is cycled.
    client.BytesReceived()->Add(new VexaCore::BytesHandlerInfo<ParserFeed>(&feed, &ParserFeed::Take));
    parser.MessageReceived()->Add(
        new VexaCore::StandardHandlerInfo<Replies, IVexaMessage*>(&replies, &Replies::Take));
    VexaCore::VexaMessageSender sender(&client);
    VexaCore::VexaMessage0 request(1, 214);
    sender.Send(&request);

    auto deadline = Clock::now() + std::chrono::seconds(5);
    // The client is driven from this thread: Cycle() is called until the first reply has passed
    // through the parser or five seconds are over.
    while (replies.ids.empty() && Clock::now() < deadline)
        client.Cycle();
    ASSERT_EQ(replies.ids.size(), 1u);
    EXPECT_EQ(replies.ids[0], std::make_pair(1, 214));
    EXPECT_EQ(Raw::ToHex(RawBytes(replies.payloads[0].begin(), replies.payloads[0].end())), "04 00 00 00");
    ASSERT_TRUE(service.WaitForRequests(1, 5000));
    // No violations means that the bytes written by the system's sender also satisfied the
    // service's frame checks.
    EXPECT_TRUE(service.Violations().empty());
}

TEST_F(SimRemoteServiceTest, KeepAlivesAreCountedAndEverythingElseOutsideAFrameIsAViolation)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    auto client = RawConnection::Connect(service.Port());
    // Offsets in this stream: "!!" at 0, the poll at 2, "junk" at 17, the class id 2 frame at 21,
    // the bad footer frame at 36, the last "!" at 51 and the second poll at 52.
    const RawBytes stream = Raw::Concat({
        Raw::Text("!!"),
        Raw::Hex(Poll),
        Raw::Text("junk"),
        Raw::Frame(2, 214, {}),
        Raw::Hex("23 01 00 00 00 D6 00 00 00 00 00 00 00 0A 0D"),
        Raw::Text("!"),
        Raw::Hex(Poll),
    });
    ASSERT_TRUE(client->Send(stream));
    // The second good poll is the last thing in the stream, so once it is recorded everything
    // before it has been processed too.
    ASSERT_TRUE(service.WaitForRequests(2, 5000));
    // The stream holds three "!" but only the first two count. The first call asks for connection
    // 1, the second for the total.
    EXPECT_EQ(service.KeepAlives(1), 2);
    EXPECT_EQ(service.KeepAlives(), 2);
    auto violations = service.Violations();
    ASSERT_EQ(violations.size(), 3u);
    EXPECT_EQ(violations[0].reason, "garbage");
    EXPECT_EQ(violations[0].offset, 17);
    EXPECT_EQ(std::string(violations[0].bytes.begin(), violations[0].bytes.end()), "junk");
    EXPECT_EQ(violations[1].reason, "class id");
    EXPECT_EQ(violations[1].offset, 21);
    EXPECT_EQ(violations[2].reason, "footer");
    EXPECT_EQ(violations[2].offset, 36);
    // The "!" after the bad footer was skipped while looking for the next "#".
    EXPECT_EQ(Raw::ToHex(violations[2].bytes), "23 01 00 00 00 D6 00 00 00 00 00 00 00 0A 0D 21");
    EXPECT_EQ(violations[0].connection, 1);
}

TEST_F(SimRemoteServiceTest, HandlersAnswerTheirMethodsAndOtherMethodsAreRecordedAsUnhandled)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    // Reverses the payload and appends the connection number, so the reply proves that both
    // reached the handler: 01 02 03 on connection 1 becomes 03 02 01 01.
    service.SetHandler(300, [](const SimRemoteCall& call) -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> reply(call.payload.rbegin(), call.payload.rend());
        reply.push_back(static_cast<uint8_t>(call.connection));
        return reply;
    });
    // An empty optional means that no reply is sent, yet the request still counts as handled.
    service.SetHandler(301, [](const SimRemoteCall&) { return std::optional<std::vector<uint8_t>>(); });
    auto client = RawConnection::Connect(service.Port());
    // Method 300 goes last on purpose: if 302 or 301 were answered, those bytes would arrive first
    // and spoil the comparison.
    ASSERT_TRUE(client->Send(Raw::Concat({Raw::Frame(1, 302, {}), Raw::Frame(1, 301, {}),
                                          Raw::Frame(1, 300, Raw::Hex("01 02 03"))})));
    EXPECT_EQ(Raw::ToHex(client->ReadExactly(19, 5000)), Raw::ToHex(Raw::Frame(1, 300, Raw::Hex("03 02 01 01"))));
    EXPECT_TRUE(client->NothingArrivesWithin(20));
    auto unhandled = service.Unhandled();
    // Only 302, which has no handler, is listed; 301 is silent but not unhandled.
    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_EQ(unhandled[0].methodId, 302);
    EXPECT_EQ(service.RequestCount(), 3u);
}

// One row per script action: the 214 request is scripted, a second one follows in the same
// write and is answered normally unless the action closed the connection.
TEST_F(SimRemoteServiceTest, EachScriptActionPutsExactlyItsBytesOnTheWire)
{
    struct Row
    {
        const char* name;
        SimRemoteAction action;
        std::string expected;   // hex of everything the client reads
        // Whether the action ends the connection, which decides if the client reads to the end of
        // the stream or an exact number of bytes.
        bool closes;
    };
    const std::string normal = CountThree;
    // Except in the closing rows, the expected text ends with the normal reply to the second poll.
    // WrongIds sends E7 03, which is 999. ShortPayload(2) also lowers the length field to 2, so
    // its frame stays well formed, whereas HeaderOnly(4) announces 4 bytes and sends neither
    // payload nor footer. In the CloseAfter rows n bytes take n * 3 - 1 characters of hex text, so
    // 13 bytes are the first 38 characters.
    const std::vector<Row> rows = {
        {"NoReply", SimRemoteAction::NoReply(), normal, false},
        {"WrongIds", SimRemoteAction::WrongIds(1, 999),
         "23 01 00 00 00 E7 03 00 00 04 00 00 00 03 00 00 00 0D 0A " + normal, false},
        {"Duplicate", SimRemoteAction::Duplicate(), normal + " " + normal + " " + normal, false},
        {"ShortPayload", SimRemoteAction::ShortPayload(2),
         "23 01 00 00 00 D6 00 00 00 02 00 00 00 03 00 0D 0A " + normal, false},
        {"Prefix", SimRemoteAction::Prefix(Raw::Text("x!#")), "78 21 23 " + normal + " " + normal, false},
        {"CloseAfter header", SimRemoteAction::CloseAfter(13), normal.substr(0, 13 * 3 - 1), true},
        {"CloseAfter mid-payload", SimRemoteAction::CloseAfter(15), normal.substr(0, 15 * 3 - 1), true},
        {"CloseAfter before footer", SimRemoteAction::CloseAfter(17), normal.substr(0, 17 * 3 - 1), true},
        {"HeaderOnly", SimRemoteAction::HeaderOnly(4),
         "23 01 00 00 00 D6 00 00 00 04 00 00 00 " + normal, false},
        {"Raw", SimRemoteAction::Raw(Raw::Text("AB")), "41 42 " + normal, false},
    };
    for (const Row& row : rows) {
        // A new service for each row keeps scripts, counts and connections from carrying over.
        SimRemoteService service;
        ASSERT_TRUE(service.Start());
        service.SetDeviceCount(3);
        // Without a count the action applies to one request, which is why the second poll gets a
        // normal reply.
        service.Script(214, row.action);
        auto client = RawConnection::Connect(service.Port());
        ASSERT_TRUE(client->Send(Raw::Concat({Raw::Hex(Poll), Raw::Hex(Poll)}))) << row.name;
        // Converts the text back to bytes to learn how many to wait for.
        const size_t length = Raw::Hex(row.expected).size();
        RawBytes got = row.closes ? client->ReadUntilClosed(5000) : client->ReadExactly(length, 5000);
        EXPECT_EQ(Raw::ToHex(got), row.expected) << row.name;
        if (row.closes) {
            EXPECT_TRUE(client->SawEof()) << row.name << ": an orderly close";
            ASSERT_TRUE(service.WaitForRemoved(1, 5000)) << row.name;
            // Both polls are recorded, even though the connection was closed while answering the
            // first.
            EXPECT_EQ(service.RequestCount(), 2u) << row.name << ": the unanswered request is recorded";
        } else {
            EXPECT_TRUE(client->NothingArrivesWithin(20)) << row.name;
        }
    }
}

TEST_F(SimRemoteServiceTest, ScriptsCountDownAndMayMatchAnyMethod)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    service.SetDeviceCount(3);
    // The count of 2 is used up by the request for 500 and the first poll, so only the second poll
    // gets the real answer. Method 500 has no handler, but the script answers it all the same.
    service.Script(SimRemoteService::AnyMethod, SimRemoteAction::Raw(Raw::Text("A")), 2);
    auto client = RawConnection::Connect(service.Port());
    ASSERT_TRUE(client->Send(Raw::Concat({Raw::Frame(1, 500, {}), Raw::Hex(Poll), Raw::Hex(Poll)})));
    // Two scripted bytes plus one 19-byte reply make 21.
    EXPECT_EQ(Raw::ToHex(client->ReadExactly(21, 5000)), "41 41 " + std::string(CountThree));
}

TEST_F(SimRemoteServiceTest, ADelayedReplyWaitsItsTimeWhileOtherConnectionsAreServed)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    service.SetDeviceCount(3);
    // A reply held for a minute cannot hold up another connection's answer.
    service.Script(214, SimRemoteAction::Delay(60000));
    // Scripts for the same method are used in the order they were added: the first poll takes the
    // 60000 ms delay, the second takes 50 ms and the third finds none left.
    service.Script(214, SimRemoteAction::Delay(50));
    auto held = RawConnection::Connect(service.Port());
    auto other = RawConnection::Connect(service.Port());
    auto timed = RawConnection::Connect(service.Port());
    ASSERT_TRUE(held->Send(Raw::Hex(Poll)));
    // Each wait fixes which connection's poll comes next. If the sends overlapped, held and timed
    // could swap their delays.
    ASSERT_TRUE(service.WaitForRequests(1, 5000));
    ASSERT_TRUE(timed->Send(Raw::Hex(Poll)));
    ASSERT_TRUE(service.WaitForRequests(2, 5000));
    ASSERT_TRUE(other->Send(Raw::Hex(Poll)));
    EXPECT_EQ(Raw::ToHex(other->ReadExactly(19, 5000)), CountThree);

    timed->StartRecording();
    ASSERT_TRUE(timed->WaitForBytes(19, 5000));
    auto requests = service.Requests();
    // Entry 1 is the poll from timed, because the waits above put the one from held first.
    const auto sent = requests[1].arrival;
    const auto replied = timed->Chunks().front().time;
    // Only the lower bound is checked, since a busy machine may deliver the reply later but must
    // not deliver it early.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(replied - sent).count(), 50);
    EXPECT_EQ(Raw::ToHex(timed->Bytes()), CountThree);
    EXPECT_TRUE(held->NothingArrivesWithin(20));
}

TEST_F(SimRemoteServiceTest, WhilePausedSendsBackUpAndResumeAnswersEverythingInOrder)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    // Replies with the first four payload bytes, which hold the frame's index. It needs a payload
    // of at least four bytes; the ones sent here have 2000.
    service.SetHandler(300, [](const SimRemoteCall& call) {
        return std::optional<std::vector<uint8_t>>(
            std::vector<uint8_t>(call.payload.begin(), call.payload.begin() + 4));
    });
    auto client = RawConnection::Connect(service.Port());
    // Makes sure that the connection has been accepted before the service is paused.
    ASSERT_TRUE(service.WaitForConnections(1, 5000));
    service.Pause();

    const int frames = 16 * 1024;
    RawBytes stream;
    for (int i = 0; i < frames; ++i) {
        RawBytes payload = Raw::Int32(i);
        // Pads the four index bytes with 0x5A up to 2000, so a frame is 2015 bytes and the whole
        // stream 16384 * 2015 = 33013760 bytes.
        payload.resize(2000, 0x5A);
        RawBytes frame = Raw::Frame(1, 300, payload);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    client->StartRecording();
    // Sending blocks once the buffers are full, so it runs on another thread and leaves this one
    // free to call Resume().
    auto sending = std::async(std::launch::async, [&] { return client->Send(stream); });
    // This check and the next must not end the test early: the future's destructor waits for the
    // send, which cannot finish before Resume().
    EXPECT_EQ(sending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "32 MiB should not fit into the buffers of a service that reads nothing";
    EXPECT_EQ(service.RequestCount(), 0u);

    service.Resume();
    ASSERT_TRUE(sending.get());
    // Each reply is 15 bytes of framing plus the 4-byte index, so 16384 replies make 311296 bytes.
    ASSERT_TRUE(client->WaitForBytes(static_cast<size_t>(frames) * 19, 30000));
    RawBytes expected;
    for (int i = 0; i < frames; ++i) {
        RawBytes frame = Raw::Frame(1, 300, Raw::Int32(i));
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    // The indexes must come back in ascending order with none lost or repeated, since the whole
    // byte stream is compared.
    EXPECT_TRUE(client->Bytes() == expected);
    EXPECT_EQ(service.RequestCount(), static_cast<size_t>(frames));
}

TEST_F(SimRemoteServiceTest, ConnectionEventsFollowAcceptsPeerClosesAndDisconnects)
{
    SimRemoteService service;
    ASSERT_TRUE(service.Start());
    auto leaving = RawConnection::Connect(service.Port());
    auto staying = RawConnection::Connect(service.Port());
    ASSERT_TRUE(service.WaitForConnections(2, 5000));
    leaving->Close();
    // The raw bytes are sent only after the first client is gone, so the remaining connection is
    // the one left to receive them.
    ASSERT_TRUE(service.WaitForRemoved(1, 5000));

    // Goes out as it is, without a frame around it.
    service.SendRaw(Raw::Text("hi"));
    EXPECT_EQ(Raw::ToHex(staying->ReadExactly(2, 5000)), "68 69");
    service.DisconnectAll();
    EXPECT_TRUE(staying->ReadUntilClosed(5000).empty());
    EXPECT_TRUE(staying->SawEof());
    ASSERT_TRUE(service.WaitForRemoved(2, 5000));

    std::vector<std::pair<int, SimRemoteEventKind>> events;
    for (const auto& event : service.Events())
        events.emplace_back(event.connection, event.kind);
    // A close by the peer gives PeerClosed and then Removed, while DisconnectAll() gives Removed
    // alone.
    const std::vector<std::pair<int, SimRemoteEventKind>> expected = {
        {1, SimRemoteEventKind::Accepted},   {2, SimRemoteEventKind::Accepted},
        {1, SimRemoteEventKind::PeerClosed}, {1, SimRemoteEventKind::Removed},
        {2, SimRemoteEventKind::Removed},
    };
    EXPECT_EQ(events, expected);
}

} // namespace
