/*
 * Checks the simulated FX3 camera at its two interfaces: control requests that carry commands,
 * value selects and answers, and the bulk endpoint that streams frames. Control requests depend on
 * order, since an answer needs a select before it and an EEPROM read its set-up. The stream works
 * through a script of steps, or runs freely, and each bulk read is checked for its result, the
 * bytes moved and what they were. The rig is built anew for every test.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/SimBusFixture.h"
#include "support/usb/SimFx3Rig.h"

using VexaSim::SimFx3Camera;
using Stream = VexaSim::SimFx3Stream;

namespace {

using Bytes = std::vector<unsigned char>;

class SimFx3CameraTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { rig.emplace(bus); }
    void TearDown() override
    {
        // The rig uses the bus, so it has to go before the base fixture takes the bus down.
        rig.reset();
        SimBusFixture::TearDown();
    }
    // The data is passed by value, so bytes written back to it are lost. It suits commands and
    // expected failures; tests that look at an answer call the device themselves with their own
    // buffer.
    int Control(uint8_t type, uint8_t request, Bytes data, uint16_t value = 0,
                uint16_t index = 0)
    {
        return rig->Device().ControlTransfer(type, request, value, index, data.data(),
                                             static_cast<uint16_t>(data.size()), 200);
    }
    SimFx3Camera& Camera() { return rig->Camera(); }

    std::optional<VexaTest::SimFx3Rig> rig;
};

} // namespace

TEST_F(SimFx3CameraTest, ProtocolErrorsAreViolationsAndStall)
{
    struct Row
    {
        const char* name;
        uint8_t type;
        uint8_t request;
        Bytes data;
        uint16_t value;
        const char* violation;
    };
    const std::vector<Row> rows = {
        {"IN type on a command", 0xC0, 0x90, Bytes(2), 0, "request type"},
        {"non-zero value", 0x40, 0x90, Bytes(2), 1, "non-zero value"},
        {"an 11-byte command", 0x40, 0x90, Bytes(11), 0, "a command of 11 bytes"},
        {"a 3-byte select", 0x40, 0x92, Bytes(3), 0, "a value select of 3 bytes"},
        {"an answer without a select", 0xC0, 0x91, Bytes(2), 0, "without a select"},
        {"an EEPROM read without set-up", 0xC0, 0x94, Bytes(5), 0, "without its set-up"},
        {"an EEPROM write with a wrong length", 0x40, 0x93, Bytes{0, 0, 5, 0, 1}, 0,
         "length field"},
        {"data with 0x31", 0x40, 0x31, Bytes(1), 0, "data with request"},
    };
    // One rig serves all rows, so a refused request must leave no state behind that lets a later
    // row succeed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectViolation(row.violation);
        EXPECT_EQ(Control(row.type, row.request, row.data, row.value), LIBUSB_ERROR_PIPE);
    }
    // Unknown requests only stall.
    EXPECT_EQ(Control(0x40, 0x77, {}), LIBUSB_ERROR_PIPE);
    // One violation for each row and none for the unknown request 0x77, which stalls just as they
    // do.
    EXPECT_EQ(bus.Violations().size(), rows.size());
}

TEST_F(SimFx3CameraTest, ValueStoreAnswersStoredOrZeroBytes)
{
    // The first two bytes are the code, low byte first: 34 12 is 0x1234. The argument is stored as
    // it came, CD AB.
    EXPECT_EQ(Control(0x40, 0x90, {0x34, 0x12, 0xCD, 0xAB}), 4);
    ASSERT_EQ(Camera().Commands().size(), 1u);
    EXPECT_EQ(Camera().Commands()[0].code, 0x1234);
    EXPECT_EQ(Camera().Value(0x1234), (Bytes{0xCD, 0xAB}));
    EXPECT_EQ(Control(0x40, 0x90, {0x35, 0x12, 1, 2, 3, 4}), 6);
    EXPECT_FALSE(Camera().Value(0x1235).has_value());   // two arguments store nothing

    // Request 0x92 names the code and 0x91 then reads its value. Eight bytes are asked for, but a
    // stored value answers with its own length, 2.
    EXPECT_EQ(Control(0x40, 0x92, {0x34, 0x12}), 2);
    Bytes answer(8, 0xEE);
    EXPECT_EQ(rig->Device().ControlTransfer(0xC0, 0x91, 0, 0, answer.data(), 8, 200), 2);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 2), (Bytes{0xCD, 0xAB}));
    // Nothing was stored under 0x0099, so the full eight bytes come back as zeros. The rest of the
    // buffer still held 0xEE, which shows that they were written.
    EXPECT_EQ(Control(0x40, 0x92, {0x99, 0x00}), 2);
    EXPECT_EQ(rig->Device().ControlTransfer(0xC0, 0x91, 0, 0, answer.data(), 8, 200), 8);
    EXPECT_EQ(answer, Bytes(8, 0));
}

TEST_F(SimFx3CameraTest, StreamStepsFollowLibusbSemantics)
{
    rig->Stream().SetFrame({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // One step can serve several reads. Deliver(6) fills the first read with bytes 1 to 4 and
    // gives 5 and 6 to the second; the next step yields 7 and 8 and then times out. The stall and
    // the unplugging take one read each, which makes five.
    rig->Stream().SetScript({Stream::Deliver(6), Stream::DeliverThenTimeout(2), Stream::Stall(),
                             Stream::Unplug()});
    Bytes buffer(4, 0);
    int moved = 0;
    VexaCore::LibUSBDeviceStandard& device = rig->Device();
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 4, moved, 100));   // extra stays
    EXPECT_EQ(moved, 4);
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 4, moved, 100));   // short packet
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(buffer[1], 6);
    EXPECT_FALSE(device.BulkTransfer(0x84, buffer.data(), 4, moved, 100));  // partial time-out
    // A failed transfer can still have moved bytes, so callers must look at the count as well as
    // the result.
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_FALSE(device.BulkTransfer(0x84, buffer.data(), 4, moved, 100));  // stall
    EXPECT_EQ(moved, 0);
    EXPECT_FALSE(device.BulkTransfer(0x84, buffer.data(), 4, moved, 100));  // unplug
    EXPECT_FALSE(bus.IsAttached(rig->DeviceId()));
    // Every read is recorded with the size asked for, including those that failed.
    EXPECT_EQ(rig->Stream().Requested(), (std::vector<int>{4, 4, 4, 4, 4}));
}

// With 1024-byte packets, a transfer that ends inside a packet while more data follows
// overflows: the whole packets before it arrive, that packet is lost. Room for whole packets,
// or less data than room (a short packet), completes normally.
TEST_F(SimFx3CameraTest, WithPacketsATransferEndingInsideAPacketOverflowsAndLosesIt)
{
    Bytes frame(8192);
    // Fills the eight packets with the numbers 1 to 8, so a single byte tells which packet
    // arrived.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i / 1024 + 1);   // the packet's number
    rig->Stream().SetFrame(frame);
    rig->Stream().SetPacketSize(Stream::SuperSpeedPacket);
    rig->Stream().SetScript({Stream::Deliver(8192), Stream::Deliver(100)});
    VexaCore::LibUSBDeviceStandard& device = rig->Device();
    Bytes buffer(4096, 0);
    int moved = -1;
    // 1536 is one packet and a half. Packet 1 arrives whole, while packet 2 does not fit the
    // remaining 512 bytes and is dropped, so the next read begins with packet 3.
    EXPECT_FALSE(device.BulkTransfer(0x84, buffer.data(), 1536, moved, 100));   // overflow
    EXPECT_EQ(moved, 1024);
    EXPECT_EQ(buffer[1023], 1);
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 2048, moved, 100));   // whole packets
    EXPECT_EQ(moved, 2048);
    EXPECT_EQ(buffer[0], 3) << "packet 2 was lost with the overflow";
    // Packets 5 to 8 are what is left after 1, the lost 2, and 3 and 4; they fill the 4096 bytes
    // exactly and finish the first step.
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 4096, moved, 100));   // the rest
    EXPECT_EQ(moved, 4096);
    EXPECT_EQ(buffer[0], 5);
    // The room is again 1536, but with only 100 bytes to come the transfer ends on a short packet
    // and does not overflow.
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 1536, moved, 100));   // short packet
    EXPECT_EQ(moved, 100);
}

TEST_F(SimFx3CameraTest, AFreeRunningStreamAtARateFillsWhatItsTimeAllows)
{
    VexaCore::LibUSBDeviceStandard& device = rig->Device();
    Bytes buffer(200000, 0);
    int moved = 0;
    // Without a rate the stream has data at once, so even a large read is filled within its limit.
    rig->Stream().SetFreeRunning(true);
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 200000, moved, 100));
    EXPECT_EQ(moved, 200000);
    // The pattern is 4093 bytes long, so byte 4093 equals byte 0.
    EXPECT_EQ(buffer[4093], Stream::StreamByte(0));   // the pattern repeats

    // 1 MB/s for a 100 ms limit: a tenth of a megabyte, then the time-out.
    rig->Stream().SetFreeRunning(true, 1000000.0);
    EXPECT_FALSE(device.BulkTransfer(0x84, buffer.data(), 200000, moved, 100));
    EXPECT_EQ(moved, 100000);
    // At this rate 5000 bytes take 5 ms, well within the limit, so the read succeeds after the
    // time-out before it.
    EXPECT_TRUE(device.BulkTransfer(0x84, buffer.data(), 5000, moved, 100));
    EXPECT_EQ(moved, 5000);
}
