// The simulated remote cameras seen through a raw socket, with nothing of the system's message
// classes: the device table by index, a handle of nothing, the exposure following the clock,
// the image pattern, the exact request layouts, and the service's trickled replies and reply
// records.
#include "sim/remote/SimRemoteCameras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/common/RecordingLog.h"
#include "support/net/NetHygiene.h"
#include "support/net/NetTestAccess.h"
#include "support/net/RawPeer.h"

using VexaSim::SimRemoteAction;
using VexaSim::SimRemoteCameras;
using VexaSim::SimRemoteDevice;
using VexaSim::SimRemoteService;
using VexaTest::RawBytes;
using VexaTest::RawConnection;
namespace Raw = VexaTest::Raw;

namespace {

using Clock = std::chrono::steady_clock;

// Gives each test a started service, a camera table bound to it and one raw connection. The table
// starts empty, so a test adds the devices it needs.
class SimRemoteCamerasTest : public VexaTest::NetHygieneFixture
{
protected:
    void SetUp() override
    {
        // Process-wide flags are reset first, so nothing set by an earlier test reaches the base
        // fixture or the service. The service must be started before its port is used to connect.
        VexaCore::NetTestAccess::ResetProcessFlags();
        NetHygieneFixture::SetUp();
        ASSERT_TRUE(service->Start());
        client = RawConnection::Connect(service->Port());
        ASSERT_TRUE(client);
    }

    void TearDown() override
    {
        // The client goes first, then the cameras, which were built on the service, then the
        // service itself. The base fixture's tear-down runs last, when all three are gone.
        client.reset();
        cameras.reset();
        service.reset();
        NetHygieneFixture::TearDown();
    }

    // Sends one request and answers its reply's payload (empty when none came within the time).
    RawBytes Ask(int method, const RawBytes& payload, int timeoutMs = 2000)
    {
        EXPECT_TRUE(client->Send(Raw::Frame(1, method, payload)));
        // A reply is a 13-byte header ('#', request number, method and payload length, 4 bytes
        // each for the numbers), then the payload and two closing bytes. Every request here
        // carries number 1, which works because each reply is read before the next request is
        // sent.
        RawBytes header = client->ReadExactly(13, timeoutMs);
        if (header.size() < 13)
            return {};
        EXPECT_EQ(Raw::ToHex(RawBytes(header.begin(), header.begin() + 9)),
                  Raw::ToHex(Raw::Concat({{'#'}, Raw::Int32(1), Raw::Int32(method)})));
        // The length is little-endian and leaves out the two closing bytes: 04 00 00 00 means that
        // 6 more bytes are read.
        const uint32_t length = header[9] | header[10] << 8 | header[11] << 16 | header[12] << 24;
        RawBytes rest = client->ReadExactly(length + 2, timeoutMs);
        EXPECT_EQ(rest.size(), length + 2);
        // Without this check, a reply cut short would make the end iterator below fall before the
        // beginning.
        if (rest.size() < 2)
            return {};
        return RawBytes(rest.begin(), rest.end() - 2);
    }

    // Builds a handle-led payload: the handle, the arguments, then four zero bytes. Option
    // requests 702 and 703 don't end in those zeros, so their payloads are put together by hand.
    static RawBytes Handle(uint32_t handle, RawBytes args = {})
    {
        return Raw::Concat({Raw::Int32(static_cast<int32_t>(handle)), args, Raw::Int32(0)});
    }

    // at() throws on a short or missing reply, so the test fails instead of reading past the end.
    // The top byte is made unsigned before the shift because a value of 0x80 or more would not fit
    // a signed int.
    int32_t Int(const RawBytes& bytes, size_t at = 0)
    {
        return static_cast<int32_t>(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
                                    static_cast<uint32_t>(bytes.at(at + 3)) << 24);
    }

    VexaTest::RecordingLog log;
    // Must stay above cameras, whose initialiser dereferences it.
    std::unique_ptr<SimRemoteService> service = std::make_unique<SimRemoteService>();
    std::unique_ptr<SimRemoteCameras> cameras = std::make_unique<SimRemoteCameras>(*service);
    std::unique_ptr<RawConnection> client;
};

TEST_F(SimRemoteCamerasTest, TheDeviceQueriesAnswerFromTheTableAndTheCountFollowsIt)
{
    SimRemoteDevice device;
    device.name = "cam";
    device.serial = "S9";
    device.vid = 0x1234;
    device.pid = 0x0005;
    device.hasFilterWheel = true;
    cameras->SetDevice(2, device);
    EXPECT_EQ(service->DeviceCount(), 1);

    struct Row
    {
        int method;
        int index;
        const char* reply;
    };
    // The rows run in order on one connection. Text replies are a flag, a length and the
    // characters, so 01, 3, 63 61 6D is "cam"; numbers are little-endian, so 34 12 00 00 is
    // 0x1234. Index 3 has no device and gets empty text, zero handles or a leading 1. The requests
    // that hand out handles for index 2 come last.
    const Row rows[] = {
        {201, 0, "01 00 00 00"},
        {202, 2, "01"},
        {204, 2, "00"},
        {205, 2, "01 03 00 00 00 63 61 6D"},
        {206, 2, "01 02 00 00 00 53 39"},
        {207, 2, "01"},
        {208, 2, "01"},
        {209, 2, "00"},
        {215, 2, "00 00 00 00 34 12 00 00 05 00 00 00"},
        {1003, 2, "01"},
        {205, 3, "00 00 00 00 00"},
        {215, 3, "01 00 00 00 00 00 00 00 00 00 00 00"},
        {211, 3, "00 00 00 00"},
        {1005, 3, "00 00 00 00 00 00 00 00"},
        {211, 2, "02 00 00 40"},
        {1005, 2, "02 00 00 50 01 00 00 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.method) + " index " + std::to_string(row.index));
        const RawBytes payload = row.method == 201 ? RawBytes{} : Raw::Int32(row.index);
        EXPECT_EQ(Raw::ToHex(Ask(row.method, payload)), row.reply);
    }

    // Connected: the handle works until Disconnect.
    const uint32_t camera = cameras->HandleOf(2);
    // The handle is 0x40000000 plus the index, the same value that method 211 sent above as 02 00
    // 00 40.
    EXPECT_EQ(camera, 0x40000002u);
    EXPECT_EQ(Raw::ToHex(Ask(212, Handle(camera))), "01");
    EXPECT_EQ(Int(Ask(301, Handle(camera)), 8), 1002) << "serial 1000 + index";
    EXPECT_EQ(Raw::ToHex(Ask(213, Handle(camera))), "01");
    EXPECT_EQ(Raw::ToHex(Ask(212, Handle(camera))), "00");

    // A count set by hand replaces the table's 1, but only until the table changes: removing the
    // one device brings it to 0, not 6.
    service->SetDeviceCount(7);
    EXPECT_EQ(Int(Ask(201, {})), 7);
    cameras->RemoveDevice(2);
    EXPECT_EQ(service->DeviceCount(), 0);
    EXPECT_TRUE(service->Violations().empty());
}

TEST_F(SimRemoteCamerasTest, AHandleOfNothingAnswersOneFalseZeroOrAnEmptyCount)
{
    // No device has been set, so this handle can't match one. The replies keep their full length,
    // with a leading 1 where there is a result code and zeros behind it.
    const RawBytes nothing = Handle(0x12345678);
    EXPECT_EQ(Raw::ToHex(Ask(506, nothing)), "01 00 00 00");
    EXPECT_EQ(Raw::ToHex(Ask(505, nothing)), "00");
    EXPECT_EQ(Raw::ToHex(Ask(507, nothing)), "00 00 00 00");
    EXPECT_EQ(Raw::ToHex(Ask(510, nothing)), "00 00 00 00");
    EXPECT_EQ(Raw::ToHex(Ask(512, nothing)), "00 00 00 00");
    EXPECT_EQ(Ask(303, nothing).size(), 112u);
    EXPECT_EQ(Raw::ToHex(Ask(402, nothing)), "01 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Raw::ToHex(Ask(1011, nothing)), "01 00 00 00 00 00 00 00 00");
}

TEST_F(SimRemoteCamerasTest, SettersStoreAndGettersAnswerPerCamera)
{
    cameras->SetDevice(0, SimRemoteDevice{});
    cameras->SetDevice(1, SimRemoteDevice{});
    const uint32_t a = static_cast<uint32_t>(Int(Ask(211, Raw::Int32(0))));
    const uint32_t b = static_cast<uint32_t>(Int(Ask(211, Raw::Int32(1))));
    EXPECT_EQ(Raw::ToHex(Ask(1606, Handle(a, Raw::Int32(250)))), "00 00 00 00");
    // Offset 4 skips the result code. Camera b still reads 0, which shows that the value is kept
    // per camera.
    EXPECT_EQ(Int(Ask(1605, Handle(a)), 4), 250);
    EXPECT_EQ(Int(Ask(1605, Handle(b)), 4), 0);
    EXPECT_EQ(Raw::ToHex(Ask(401, Handle(a, Raw::Concat({Raw::Int32(2), Raw::Int32(3)})))),
              "00 00 00 00");
    EXPECT_EQ(Raw::ToHex(Ask(401, Handle(a, Raw::Concat({Raw::Int32(5), Raw::Int32(1)})))),
              "01 00 00 00");
    // The refused bin of 5 × 1 left the earlier 2 × 3 in place.
    EXPECT_EQ(Raw::ToHex(Ask(402, Handle(a))), "00 00 00 00 02 00 00 00 03 00 00 00");
    // The subframe must lie on the 64 × 48 sensor.
    auto subframe = [&](int x, int y, int w, int h) {
        return Int(Ask(
            405,
            Handle(a, Raw::Concat({Raw::Int32(x), Raw::Int32(y), Raw::Int32(w), Raw::Int32(h)}))));
    };
    EXPECT_EQ(subframe(0, 0, 64, 48), 0);
    // Column 1 + 64 = 65 is past the width of 64. The full 64 × 48 was accepted with a bin of 2 ×
    // 3 in force, so these coordinates are unbinned pixels.
    EXPECT_EQ(subframe(1, 0, 64, 48), 1);
    EXPECT_EQ(subframe(8, 4, 16, 8), 0);
    EXPECT_EQ(Raw::ToHex(Ask(404, Handle(a))),
              "00 00 00 00 08 00 00 00 04 00 00 00 10 00 00 00 08 00 00 00");

    // Options: set, then read back cut to the size asked for; an unknown id answers 5.
    const RawBytes set = Raw::Concat(
        {Raw::Int32(static_cast<int32_t>(a)), {0x02, 0x01}, Raw::Int32(3), {0xAA, 0xBB, 0xCC}});
    EXPECT_EQ(Raw::ToHex(Ask(703, set)), "00 00 00 00");
    const RawBytes get =
        Raw::Concat({Raw::Int32(static_cast<int32_t>(a)), {0x02, 0x01}, Raw::Int32(2)});
    // Three bytes were stored and two asked for, so the reply counts 2 and stops at AA BB. The
    // unknown id below gets its code alone, without a count.
    EXPECT_EQ(Raw::ToHex(Ask(702, get)), "00 00 00 00 02 00 00 00 AA BB");
    const RawBytes unknown =
        Raw::Concat({Raw::Int32(static_cast<int32_t>(a)), {0x09, 0x00}, Raw::Int32(2)});
    EXPECT_EQ(Raw::ToHex(Ask(702, unknown)), "05 00 00 00");
    EXPECT_EQ(Raw::ToHex(Ask(701, Handle(a, {0x02, 0x01}))), "01");
    EXPECT_TRUE(service->Violations().empty());
}

TEST_F(SimRemoteCamerasTest, AnExposureFollowsTheClockAndItsImageShowsItsNumber)
{
    cameras->SetDevice(0, SimRemoteDevice{});
    const uint32_t camera = static_cast<uint32_t>(Int(Ask(211, Raw::Int32(0))));
    // Taken before the request goes out, so the time measured can't be shorter than the simulated
    // exposure.
    const auto start = Clock::now();
    EXPECT_EQ(Int(Ask(502, Handle(camera, Raw::Int32(30)))), 0);
    EXPECT_EQ(Int(Ask(502, Handle(camera, Raw::Int32(30)))), 7) << "not idle";

    // Exposing, then downloading, then idle with the image ready: in that order, never back.
    std::vector<int> states;
    // Repeated states are folded into one. A slow run may miss the middle state and see just {2,
    // 0}, so only the first, the last and the greatest number of states are checked. The
    // five-second limit stops a state that never reaches idle from hanging the test.
    for (;;) {
        const int state = Int(Ask(506, Handle(camera)));
        if (states.empty() || states.back() != state)
            states.push_back(state);
        if (state == 0)
            break;
        ASSERT_LT(Clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30 + 20));
    EXPECT_EQ(states.front(), 2);
    EXPECT_EQ(states.back(), 0);
    EXPECT_LE(states.size(), 3u);
    EXPECT_EQ(Raw::ToHex(Ask(505, Handle(camera))), "01");

    const RawBytes data = Ask(509, Handle(camera));
    // Seven 4-byte numbers: result 0, position 0 and 0, size 0x40 = 64 by 0x30 = 48, and bin 1 by
    // 1.
    EXPECT_EQ(Raw::ToHex(data),
              "00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 30 00 00 00 01 "
              "00 00 00 01 00 00 00");
    const RawBytes image = Ask(510, Handle(camera));
    ASSERT_EQ(image.size(), 4u + 2 * 64 * 48);
    EXPECT_EQ(Int(image), 2 * 64 * 48);
    // Pixels are sent low byte first, after the 4-byte count of 6144. In exposure 1 the values run
    // from 1 at pixel 0 to 3072 at the last pixel.
    for (size_t pixel = 0; pixel < 64 * 48; ++pixel) {
        const unsigned value = image[4 + 2 * pixel] | image[5 + 2 * pixel] << 8;
        ASSERT_EQ(value, (pixel + 1) % 65536) << "pixel " << pixel << " of exposure 1";
    }
    EXPECT_EQ(Ask(512, Handle(camera)).size(), 4u + 19) << "YYYY-MM-DD hh:mm:ss";

    // An abort shows aborting, then idle without an image.
    EXPECT_EQ(Int(Ask(502, Handle(camera, Raw::Int32(10000)))), 0);
    const auto aborted = Clock::now();
    EXPECT_EQ(Int(Ask(503, Handle(camera))), 0);
    int state = Int(Ask(506, Handle(camera)));
    // Aborting lasts 10 ms. If the round trip alone took that long, the state may rightly have
    // moved on, so a state other than 5 is accepted then.
    EXPECT_TRUE(state == 5 || Clock::now() - aborted >= std::chrono::milliseconds(10));
    while (state != 0) {
        state = Int(Ask(506, Handle(camera)));
        ASSERT_LT(Clock::now() - aborted, std::chrono::seconds(5));
    }
    // The exposure was to last 10 s, beyond the 5 s limit of the loop, so reaching idle at all is
    // due to the abort.
    EXPECT_GE(Clock::now() - aborted, std::chrono::milliseconds(10));
    EXPECT_EQ(Raw::ToHex(Ask(505, Handle(camera))), "00");
}

TEST_F(SimRemoteCamerasTest, ARequestOfTheWrongLayoutIsAViolationAndGetsNoReply)
{
    struct Row
    {
        const char* name;
        int method;
        RawBytes payload;
    };
    // Each row breaks one layout rule. In the last, a count of 3 promises 12 bytes of columns
    // while 8 follow.
    const Row rows[] = {
        {"handle-led request without its zero bytes", 506, Raw::Int32(5)},
        {"handle-led request ending in a non-zero byte", 506,
         Raw::Concat({Raw::Int32(5), {0, 0, 0, 1}})},
        {"index request of 8 bytes", 202, Raw::Concat({Raw::Int32(1), Raw::Int32(0)})},
        {"option data with zero bytes after it", 702,
         Raw::Concat({Raw::Int32(5), {1, 0}, Raw::Int32(8), Raw::Int32(0)})},
        {"columns counted 3, two present", 801,
         Raw::Concat({Raw::Int32(5), Raw::Int32(3), Raw::Int32(1), Raw::Int32(2)})},
    };
    size_t count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(client->Send(Raw::Frame(1, row.method, row.payload)));
        // Waiting for one more violation each time makes sure that back() belongs to this row and
        // not to the one before. All rows share one connection, so the silence checked at the end
        // covers all five requests.
        ASSERT_TRUE(service->WaitForViolations(++count, 2000));
        EXPECT_EQ(service->Violations().back().reason, "layout");
    }
    EXPECT_TRUE(client->NothingArrivesWithin(20));
}

TEST_F(SimRemoteCamerasTest, ATrickledReplyGoesInPiecesAndEachReplyIsRecorded)
{
    service->Script(101, SimRemoteAction::Trickle(8, 30));
    // Recording starts before the request is sent, so the first piece is caught with its arrival
    // time.
    client->StartRecording();
    const auto sent = Clock::now();
    ASSERT_TRUE(client->Send(Raw::Frame(1, 101, {})));
    ASSERT_TRUE(client->WaitForBytes(19, 2000));
    const auto chunks = client->Chunks();
    // 19 bytes go out as 8, 8 and 3, with two pauses of 30 ms between them. The socket may join
    // neighbouring pieces, so two chunks are enough here, while the last can't arrive before 60
    // ms.
    EXPECT_GE(chunks.size(), 2u);
    EXPECT_GE(chunks.back().time - sent, std::chrono::milliseconds(2 * 30))
        << "19 bytes in pieces of 8, one every 30 ms";
    EXPECT_EQ(Raw::ToHex(client->Bytes()), Raw::ToHex(Raw::Frame(1, 101, Raw::Int32(3))));

    // The client can hold all the bytes before the service has noted the reply, so the record is
    // waited for. Its 19 bytes are the whole frame: 13 of header, 4 of payload and 2 closing.
    ASSERT_TRUE(service->WaitForReplies(1, 2000));
    const auto replies = service->Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].methodId, 101);
    EXPECT_EQ(replies[0].bytes, 19u);
    EXPECT_GE(replies[0].sent - service->Requests()[0].arrival, std::chrono::milliseconds(60));
}

}   // namespace
