/*
 * Talks to a simulated FX2 bridge in raw bulk transfers: commands go out on endpoint 0x04, replies
 * come in on 0x86. A command is a 16-byte header followed by its payload; a reply is 0xA5, the
 * answer bytes, then 0xE1, 0xE2, 0xE3, and is queued only when the header asks for it. The tests
 * follow this path through decoding, queueing, chunked reads and injected faults, and end with the
 * device's descriptor and interface layout. They share one open handle that TearDown closes, so a
 * test that closes it must open it again.
 */
#include "sim/usb/SimFx2Bridge.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include "support/usb/SimBusFixture.h"

using VexaSim::SimBridgeCommand;
using VexaSim::SimCallKind;
using VexaSim::SimFx2Bridge;
using Bytes = std::vector<uint8_t>;

namespace {

class SimFx2BridgeTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override
    {
        bridge = std::make_shared<SimFx2Bridge>(0xF0C5, 0xDF29);
        device = bus.Plug(bridge);
        ASSERT_EQ(bus.Init(&context), LIBUSB_SUCCESS);
        ASSERT_EQ(bus.Open(bus.DevicePointer(device, context), &handle), LIBUSB_SUCCESS);
    }
    void TearDown() override
    {
        // libusb wants handles closed before their context goes.
        bus.Close(handle);
        bus.Exit(context);
        SimBusFixture::TearDown();
    }

    int Write(Bytes bytes, int* moved = nullptr)
    {
        int count = 0;
        int result = bus.BulkTransfer(handle, 0x04, bytes.data(), static_cast<int>(bytes.size()),
                                      &count, 100);
        if (moved != nullptr)
            *moved = count;
        return result;
    }
    // One read on 0x86: the bytes it moved, its result in *result.
    Bytes Read(int length, int* result = nullptr, unsigned timeout = 100)
    {
        Bytes buffer(static_cast<size_t>(length));
        int count = 0;
        int code = bus.BulkTransfer(handle, 0x86, buffer.data(), length, &count, timeout);
        if (result != nullptr)
            *result = code;
        // Cut to what really moved, even on an error: a read that times out may still have brought
        // some bytes, as the fault test shows.
        buffer.resize(static_cast<size_t>(count));
        return buffer;
    }

    std::shared_ptr<SimFx2Bridge> bridge;
    int device = 0;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
};

// Bytes 0 to 3 are the command, sequence, reply flag and sub-code; then come two 16-bit values,
// the 32-bit in-length 3 and out-length 2, low byte first, and the payload AA BB. The reply takes
// 1 + 3 + 3 = 7 bytes, the size that later tests count on.
const Bytes CommandWithAnswer = {0x05, 0x07, 0xFF, 0x02, 0x34, 0x12, 0x78, 0x56,
                                 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB};

TEST_F(SimFx2BridgeTest, DecodesTheHeaderLittleEndianAndRepliesWithMarkersAroundTheAnswer)
{
    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);
    std::vector<SimBridgeCommand> commands = bridge->Commands();
    ASSERT_EQ(commands.size(), 1u);
    const SimBridgeCommand& command = commands[0];
    EXPECT_EQ(command.command, 0x05);
    EXPECT_EQ(command.sequence, 0x07);
    EXPECT_EQ(command.replyFlag, 0xFF);
    EXPECT_EQ(command.subCode, 0x02);
    EXPECT_EQ(command.value, 0x1234);
    EXPECT_EQ(command.value2, 0x5678);
    EXPECT_EQ(command.inLength, 3u);
    EXPECT_EQ(command.outLength, 2u);
    EXPECT_EQ(command.payload, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(command.timeout, 100u);
    EXPECT_EQ(command.raw, CommandWithAnswer);

    // Without a responder the answer bytes count up from 0x10, one for each byte asked for.
    EXPECT_EQ(Read(64), (Bytes{0xA5, 0x10, 0x11, 0x12, 0xE1, 0xE2, 0xE3}));
}

TEST_F(SimFx2BridgeTest, QueuesAReplyOnlyForAnAnswerOrTheReplyFlag)
{
    // Reply flag and in-length are both 0 here. The two copies below each change just one of them,
    // which shows that either is enough for a reply.
    Bytes quiet(16, 0);
    quiet[0] = 0x01;
    ASSERT_EQ(Write(quiet), LIBUSB_SUCCESS);
    EXPECT_EQ(bridge->QueuedReplyBytes(), 0);

    Bytes flagged = quiet;
    flagged[2] = 0xFF;
    ASSERT_EQ(Write(flagged), LIBUSB_SUCCESS);
    EXPECT_EQ(Read(64), (Bytes{0xA5, 0xE1, 0xE2, 0xE3}));

    Bytes asking = quiet;
    asking[8] = 2;
    ASSERT_EQ(Write(asking), LIBUSB_SUCCESS);
    EXPECT_EQ(Read(64), (Bytes{0xA5, 0x10, 0x11, 0xE1, 0xE2, 0xE3}));
    // Commands are counted whether or not they get a reply.
    EXPECT_EQ(bridge->NmrCommands(), 3);
}

TEST_F(SimFx2BridgeTest, MalformedCommandsAreViolationsAndGetNoReply)
{
    struct Row
    {
        const char* fragment;
        Bytes bytes;
    };
    // Each row breaks one rule: a header one byte short, a reply flag that is neither 0 nor 0xFF,
    // and three payload bytes where the header announces two.
    Bytes flag(CommandWithAnswer);
    flag[2] = 0x01;
    Bytes longer(CommandWithAnswer);
    longer.push_back(0xCC);
    std::vector<Row> rows = {
        {"shorter than its 16-byte header", Bytes(15, 0xFF)},
        {"reply flag 1", flag},
        {"announcing 2 payload bytes", longer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fragment);
        int moved = 0;
        EXPECT_EQ(Write(row.bytes, &moved), LIBUSB_SUCCESS);   // the bridge took the bytes
        EXPECT_EQ(moved, static_cast<int>(row.bytes.size()));
        EXPECT_EQ(bridge->QueuedReplyBytes(), 0);
        ASSERT_FALSE(bus.Violations().empty());
        EXPECT_NE(bus.Violations().back().reason.find(row.fragment), std::string::npos);
        ExpectViolation(row.fragment);
    }
    EXPECT_EQ(bridge->NmrCommands(), 0);
}

TEST_F(SimFx2BridgeTest, AReadWaitsForAReplyOrItsTimeLimit)
{
    int result = 0;
    EXPECT_TRUE(Read(8, &result, 30).empty());
    EXPECT_EQ(result, LIBUSB_ERROR_TIMEOUT);

    // The gate shows that the read has entered its transfer before the command is written, so the
    // reply reaches a read already under way instead of waiting in the queue for it.
    VexaSim::SimGate entered = bus.Gate({SimCallKind::BulkTransfer, device, nullptr, 0x86}, false);
    // The 10-second limit is far longer than the reply needs, so the reply and not the time limit
    // ends the read.
    auto read = std::async(std::launch::async, [&] { return Read(64, nullptr, 10000); });
    ASSERT_TRUE(entered.WaitEntered());
    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);
    EXPECT_EQ(read.get().size(), 7u);
}

TEST_F(SimFx2BridgeTest, ReadsTakeChunksAndNeverRunIntoTheNextReply)
{
    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);
    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);
    // Both replies are queued, 14 bytes in all, and the buffer has room for them, yet a read stops
    // where a reply ends.
    EXPECT_EQ(Read(64).size(), 7u);   // the first reply only
    // The 7 bytes of the second reply now come as 3, 3 and 1.
    bridge->SetReplyChunk(3);
    EXPECT_EQ(Read(64), (Bytes{0xA5, 0x10, 0x11}));
    EXPECT_EQ(Read(64), (Bytes{0x12, 0xE1, 0xE2}));
    EXPECT_EQ(Read(64), (Bytes{0xE3}));
}

TEST_F(SimFx2BridgeTest, InjectedBridgeFaults)
{
    bridge->FailWrites(2, LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Write(CommandWithAnswer), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Write(CommandWithAnswer), LIBUSB_ERROR_PIPE);
    // A refused write never becomes a command; after the two planned failures the next write goes
    // through.
    EXPECT_EQ(bridge->NmrCommands(), 0);
    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);

    // Reply in chunks of 3, failing once 4 bytes have gone: 3, then 1 and the failure.
    bridge->SetReplyChunk(3);
    bridge->FailReplyAfter(4, LIBUSB_ERROR_TIMEOUT);
    int result = 0;
    EXPECT_EQ(Read(64, &result).size(), 3u);
    EXPECT_EQ(result, LIBUSB_SUCCESS);
    EXPECT_EQ(Read(64, &result), (Bytes{0x12}));
    EXPECT_EQ(result, LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(bridge->QueuedReplyBytes(), 0);   // the rest of that reply is lost

    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);
    bridge->ZeroLengthBeforeReply();
    // The empty read succeeds, so a caller must not take zero bytes for the end of the reply: the
    // next read brings it, 3 bytes at a time since the chunk size still holds.
    EXPECT_TRUE(Read(64, &result).empty());
    EXPECT_EQ(result, LIBUSB_SUCCESS);
    EXPECT_EQ(Read(64).size(), 3u);
}

TEST_F(SimFx2BridgeTest, AResponderGivesTheAnswerSizedToTheAskedLength)
{
    // The value 0x1234 is cut to its low byte 0x34. Two bytes are returned where three were asked
    // for, so the bridge fills up with 0x00 and the reply keeps its announced length.
    bridge->SetResponder(0x05, [](const SimBridgeCommand& command) {
        return Bytes{static_cast<uint8_t>(command.value), 0x99};   // one short
    });
    ASSERT_EQ(Write(CommandWithAnswer), LIBUSB_SUCCESS);
    EXPECT_EQ(Read(64), (Bytes{0xA5, 0x34, 0x99, 0x00, 0xE1, 0xE2, 0xE3}));
}

TEST_F(SimFx2BridgeTest, IdentityAndLayout)
{
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(bus.GetDeviceDescriptor(bus.DevicePointer(device, context), &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, 0xF0C5);
    EXPECT_EQ(descriptor.idProduct, 0xDF29);
    EXPECT_EQ(descriptor.bcdUSB, 0x0200);
    // A string index, not the serial number itself.
    EXPECT_EQ(descriptor.iSerialNumber, 3);

    EXPECT_EQ(bus.SetConfiguration(handle, 1), LIBUSB_SUCCESS);
    EXPECT_EQ(bus.SetConfiguration(handle, 2), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(bus.SetInterfaceAltSetting(handle, 0, 1), LIBUSB_ERROR_NOT_FOUND);   // unclaimed
    EXPECT_EQ(bus.ClaimInterface(handle, 0), LIBUSB_SUCCESS);
    EXPECT_EQ(bus.ClaimInterface(handle, 1), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(bus.SetInterfaceAltSetting(handle, 0, 1), LIBUSB_SUCCESS);
    EXPECT_EQ(bus.SetInterfaceAltSetting(handle, 0, 2), LIBUSB_ERROR_NOT_FOUND);

    // A new identity shows at the next arrival only.
    bridge->SetBcdUSB(0x0110);
    bridge->SetSerialNumberIndex(5);
    ASSERT_EQ(bus.GetDeviceDescriptor(bus.DevicePointer(device, context), &descriptor), 0);
    EXPECT_EQ(descriptor.bcdUSB, 0x0200);
    // The handle belongs to the arrival that Replug ends, so it is closed first; the Open further
    // down gives TearDown a valid one to close.
    bus.Close(handle);
    bus.Replug(device);
    ASSERT_EQ(bus.GetDeviceDescriptor(bus.DevicePointer(device, context), &descriptor), 0);
    EXPECT_EQ(descriptor.bcdUSB, 0x0110);
    EXPECT_EQ(descriptor.iSerialNumber, 5);
    ASSERT_EQ(bus.Open(bus.DevicePointer(device, context), &handle), LIBUSB_SUCCESS);

    // Control requests stall.
    unsigned char byte = 0;
    EXPECT_EQ(bus.ControlTransfer(handle, 0xC0, 0x22, 0, 0, &byte, 1, 100), LIBUSB_ERROR_PIPE);
}

} // namespace
