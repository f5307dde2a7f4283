/*
 * Checks how the sender cuts a message into SendData calls. Up to 1000 payload bytes, the frame is
 * copied into a staging buffer and sent in one call; above that, header, payload and footer go out
 * in three, with the payload taken directly from the message. A recording byte sender keeps the
 * address and a copy of the bytes of each call, so the tests can check the cuts, the joined frame
 * and the reuse of the buffer.
 */
#include "remote/message/VexaMessageSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/message/VexaMessage.h"
#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessage1.h"
#include "support/message/FrameBytes.h"

using namespace VexaCore;
using VexaTest::FrameBytes;
using VexaTest::FrameOf;
using VexaTest::ToHex;

namespace {

// Records every SendData call: where its bytes were and what they were.
class RecordingBytesSender : public IBytesSender
{
public:
    // The answer is returned from every SendData call; false plays a connection that fails each
    // time.
    explicit RecordingBytesSender(bool answer = true) : answer_(answer) {}

    bool SendData(const char* bytes, int count) override
    {
        // The bytes are copied because the sender may overwrite its buffer with the next frame.
        // The address is kept only to be compared.
        calls.push_back({bytes, FrameBytes(bytes, bytes + count)});
        return answer_;
    }

    struct Call
    {
        const char* at;
        FrameBytes bytes;
    };
    std::vector<Call> calls;

    std::vector<int> Sizes() const
    {
        std::vector<int> sizes;
        for (const Call& c : calls)
            sizes.push_back(static_cast<int>(c.bytes.size()));
        return sizes;
    }
    // Joins the pieces so that the content can be compared with the whole frame, however it was
    // cut.
    FrameBytes Joined() const
    {
        FrameBytes all;
        for (const Call& c : calls)
            all.insert(all.end(), c.bytes.begin(), c.bytes.end());
        return all;
    }

private:
    bool answer_;
};

TEST(VexaMessageSenderTest, SmallFramesGoInOnePieceAndLargeOnesInThree)
{
    struct Case
    {
        int payload;
        std::vector<int> sizes;
    };
    // 13 bytes of header and 2 of footer surround the payload: 1000 gives one piece of 1015, while
    // 1001 gives 13, 1001 and 2.
    const Case cases[] = {
        {0, {15}}, {1, {16}}, {1000, {1015}}, {1001, {13, 1001, 2}}, {70000, {13, 70000, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("payload " + std::to_string(c.payload));
        VexaMessage message(1, 600);
        for (int i = 0; i < c.payload; ++i)
            message.AddBool(i % 3 == 0);   // something other than zeros to compare
        message.Complete();
        // Each AddBool adds one byte, so the loop count is the payload size.
        ASSERT_EQ(message.GetDataLength(), c.payload);

        RecordingBytesSender bytes;
        VexaMessageSender sender(&bytes);
        sender.Send(&message);
        EXPECT_EQ(bytes.Sizes(), c.sizes);
        EXPECT_EQ(bytes.Joined(), FrameOf(message));
        if (c.sizes.size() == 3) {
            EXPECT_EQ(bytes.calls[1].at, message.GetData());   // straight from the message
        }
    }
}

TEST(VexaMessageSenderTest, SendResultsAreIgnored)
{
    VexaMessage message(1, 2);
    message.Set(1, 2, 1001);
    message.Complete();
    RecordingBytesSender failing(false);
    VexaMessageSender sender(&failing);
    sender.Send(&message);
    // The first failure does not stop the two pieces after it.
    EXPECT_EQ(failing.Sizes(), (std::vector<int>{13, 1001, 2}));

    VexaMessage0 small(1, 214);
    sender.Send(&small);
    EXPECT_EQ(failing.calls.size(), 4u);
    // The fourth call is the small frame: ClassID 1, MethodID 214 (D6), length 0.
    EXPECT_EQ(ToHex(failing.calls[3].bytes), "23 01 00 00 00 D6 00 00 00 00 00 00 00 0D 0A");
}

TEST(VexaMessageSenderTest, TheStagingBufferIsReplacedOnlyWhenAFrameDoesNotFit)
{
    RecordingBytesSender bytes;
    VexaMessageSender sender(&bytes);
    VexaMessage1<int> first(202, 3);   // 19 bytes
    VexaMessage0 second(1, 214);   // 15 bytes
    VexaMessage large(1, 9);
    large.Set(1, 9, 500);
    large.Complete();
    sender.Send(&first);
    sender.Send(&second);
    sender.Send(&large);
    ASSERT_EQ(bytes.calls.size(), 3u);
    // 15 bytes fit into the buffer made for 19, so both frames were sent from the same address.
    EXPECT_EQ(bytes.calls[0].at, bytes.calls[1].at);
    EXPECT_EQ(ToHex(bytes.calls[1].bytes), ToHex(FrameOf(second)));
    // 515 bytes need a new buffer. Its address is not checked, since an allocator may hand out the
    // same place again.
    EXPECT_EQ(bytes.calls[2].bytes, FrameOf(large));
}

TEST(VexaMessageSenderTest, NothingToSendSendsNothing)
{
    RecordingBytesSender bytes;
    VexaMessageSender sender(&bytes);
    sender.Send(nullptr);
    EXPECT_TRUE(bytes.calls.empty());

    VexaMessageSender unconnected(nullptr);
    VexaMessage0 message(1, 214);
    unconnected.Send(&message);   // no byte sender: no crash
}

}   // namespace
