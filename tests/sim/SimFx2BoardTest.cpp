/*
 * Sends the simulated FX2 board raw commands and endpoint transfers that break the bridge
 * protocol, and checks that each is recorded as a violation with a fitting reason. Send hands its
 * arguments on unchanged, so a case can combine lengths that contradict each other. Two further
 * tests cover the alternate setting that the endpoints need and a stalled reply, which must fail
 * one command and leave the next one working.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/Fx2BridgeFixture.h"

using namespace VexaTest;

namespace {

class SimFx2Board : public Fx2BridgeFixture
{
protected:
    // A raw bridge command, as a faulty host might send it.
    bool Send(uint8_t command, uint8_t subCode, uint16_t value, uint16_t value2,
              const std::vector<uint8_t>& out, uint32_t in, bool reply = false)
    {
        // One byte more than asked for, so that data() points at real storage even when in is 0.
        std::vector<uint8_t> answer(in + 1);
        return Device()->BulkTransfer(command, reply, subCode, value, value2, out.data(),
                                      answer.data(), static_cast<uint32_t>(out.size()), in, 500);
    }
};

} // namespace

TEST_F(SimFx2Board, HostProtocolErrorsAreViolations)
{
    struct Row
    {
        const char* name;
        std::function<void()> act;
        const char* violation;
    };
    const std::vector<Row> rows = {
        {"SPI chunk above a packet",
         [&] { Send(6, 1, 0, 1, std::vector<uint8_t>(497), 497); }, "above 496"},
        {"SPI clock change inside a transaction",
         [&] {
             // This command opens the transaction; without it the clock change that follows would
             // interrupt nothing.
             Send(6, 1, 3, 0, {1}, 1);
             Send(6, 1, 18, 1, {1}, 1);
         },
         "changed inside a transaction"},
        {"SPI answer of another length",
         [&] { Send(6, 1, 0, 1, {1, 2}, 1); }, "in-length 1 and out-length 2"},
        {"pin levels with trailing bytes set",
         [&] {
             // Ten bytes of pairs and six trailing ones make 16. The third trailing byte is the
             // one set, at index 10 + 2 = 12, which the reason must name.
             std::vector<uint8_t> pairs = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
             pairs.insert(pairs.end(), {0, 0, 1, 0, 0, 0});
             Send(1, 0, 0, 0, pairs, 0);
         },
         "trailing byte 12"},
        {"output enables of the wrong length",
         [&] { Send(2, 0, 0, 0, {0xFF, 0}, 0, true); }, "payload of 2 bytes"},
        {"parallel read of nothing asked for",
         [&] {
             unsigned char byte;
             Device()->BulkRead(0x88, &byte, 1, 100);
         },
         "nothing asked for"},
        {"reply read with no reply",
         [&] {
             unsigned char bytes[4];
             Device()->BulkRead(0x86, bytes, 4, 100);
         },
         "no reply queued"},
        {"odd parallel write",
         [&] {
             unsigned char bytes[3] = {1, 2, 3};
             Device()->BulkWrite(0x02, bytes, 3, 100);
             Send(10, 0, 0, 0, {}, 0);
         },
         "odd byte count 3"},
        {"unknown command", [&] { Send(7, 0, 0, 0, {}, 0, true); }, "unknown bridge command"},
        {"I2C write that wants answer bytes", [&] { Send(4, 0, 0, 1, {0x80}, 2, true); },
         "asks for answer bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Exactly one violation is expected per row, so those of the row before must go first.
        bus.ClearViolations();
        row.act();
        const auto violations = bus.Violations();
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_NE(violations[0].reason.find(row.violation), std::string::npos)
            << violations[0].reason;
    }
    bus.ClearViolations();
}

TEST_F(SimFx2Board, EndpointsNeedTheAlternateSetting)
{
    // The same command succeeds in the stall test, where the setting is left alone, so the failure
    // here comes from setting 0.
    ASSERT_TRUE(Device()->SetInterfaceAltSetting(0, 0));
    EXPECT_FALSE(Send(12, 1, 100, 0, {}, 0));
    ExpectViolation("without interface 0 in alternate setting 1");
}

TEST_F(SimFx2Board, StalledReplyFailsItsCommandOnly)
{
    // The stall stays armed until a command wants a reply: the first Send passes it by, the second
    // fails on it, the third works again.
    board->StallNextReply();
    EXPECT_TRUE(Send(12, 1, 100, 0, {}, 0));  // no reply wanted: not the one
    EXPECT_FALSE(Send(4, 0, 0, 1, {0x80, 0x01}, 0, true));
    EXPECT_TRUE(Send(4, 0, 0, 1, {0x80, 0x02}, 0, true));
    const auto writes = board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites(); });
    // Only the third command's byte reached the port; the stalled one wrote nothing.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, std::vector<uint8_t>{0x02});
}
