/*
 * Exercises the command senders on a simulated FX2 bridge: how often a refused write is tried
 * again, when the camera is asked to recover, and what reaches the wire. A sender has its setter
 * build the frame, writes it through the I2C or the parallel device, and holds on to it so that
 * SendCommandBuffer can send it once more. Failures are injected below the sender, at the USB
 * bridge, while the scripted camera records the recovery requests and errors it receives. Where
 * earlier transfers would spoil a count, ClearTraffic runs first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSenderZelk.h"
#include "device/fx2/CommandSetterSonySci.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/CommandSetterZelk.h"
#include "platform/PlatformSleep.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/common/RecordingLog.h"
#include "support/usb/ScriptedUSBError.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class Sender : public Fx2BridgeFixture
{
protected:
    std::vector<VexaSim::SimFx2I2C::PortWrite> PortWrites()
    {
        return board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites(); });
    }
    std::vector<std::vector<uint16_t>> Frames()
    {
        return board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Frames(); });
    }
};

// Searching backwards from position 0 can only match at the start of the line, so this is a prefix
// test. It leaves out lines that other classes log while the writes fail.
std::vector<std::string> SenderLines(const RecordingLog& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.rfind("CommandSenderBase::", 0) == 0)
            lines.push_back(line);
    return lines;
}

const std::string kFailed = "CommandSenderBase::SendCommand - Failed to send command!!";
const std::string kRecovered = "CommandSenderBase::SendCommand - Recover OK!!";
const std::string kFailed2 = "CommandSenderBase::SendCommand - Failed to send command 2!!";
const std::string kFailed3 = "CommandSenderBase::SendCommand - Failed to send command 3!!";

} // namespace

TEST_F(Sender, RetriesThenOneRecovery)
{
    struct Row
    {
        const char* name;
        // Number of writes the bridge refuses before it lets one through.
        int failures;
        bool recovery;
        // Writes on endpoint 0x04 over the whole call, those after a recovery included.
        size_t tries;
        std::vector<std::string> lines;
        std::vector<bool> recoveries;
        std::vector<int> errors;
        bool result;
    };
    // Ten tries make a round. Nine failures stay inside the first round and log nothing. Ten use
    // it up and cause one recovery request, and if that is granted, try 11 opens a second round.
    // Twenty failures use up both rounds, and the error is reported without a second recovery
    // request.
    const std::vector<Row> rows = {
        {"success at try 1", 0, false, 1, {}, {}, {}, true},
        {"success at try 10", 9, false, 10, {}, {}, {}, true},
        {"ten failures, recovery refused", 10, false, 10, {kFailed, kFailed3}, {true}, {1},
         false},
        {"recovery, then success", 10, true, 11, {kFailed, kRecovered}, {true}, {}, true},
        {"recovery, then ten more failures", 20, true, 20,
         {kFailed, kRecovered, kFailed2, kFailed3}, {true}, {1}, false},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fx2Devices d(Device());
        ScriptedUSBError camera;
        camera.defaultAnswer = row.recovery;
        const unsigned char vym[] = {'V', 'y', 'm'};
        CommandSetterStandard setter(vym, 3);
        CommandSenderStandard sender(&setter, &camera, &d.i2c, &d.fx2);
        bridge->FailWrites(row.failures, LIBUSB_ERROR_PIPE);
        ClearTraffic();
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;

        EXPECT_EQ(sender.SendCommandByte(0x12, 0x34), row.result);

        // The pause count follows from the tries: 11 tries ending in success mean 10 pauses, 20
        // tries without success mean 20.
        EXPECT_EQ(Transfers(0x04).size(), row.tries);
        // A pause after every failed try.
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(row.tries - (row.result ? 1 : 0), 10));
        EXPECT_EQ(SenderLines(log), row.lines);
        EXPECT_EQ(camera.recoveries, row.recoveries);
        EXPECT_EQ(camera.errors, row.errors);
        // The bridge is shared by the rows, so the failure count is put back to zero before the
        // next one.
        bridge->FailWrites(0, LIBUSB_ERROR_PIPE);
    }
}

// Without a prefix the setter starts with no bytes, so HasBuffer is false, yet SendCommandBuffer
// returns true: having nothing to send counts as success. ClearBuffer returns the sender to that
// state after a real command.
TEST_F(Sender, EmptyFrameIsSentByNotSendingIt)
{
    Fx2Devices d(Device());
    CommandSetterStandard setter(nullptr, 0);
    CommandSenderStandard sender(&setter, nullptr, &d.i2c, &d.fx2);
    EXPECT_FALSE(sender.HasBuffer());
    EXPECT_TRUE(sender.SendCommandBuffer());
    ASSERT_TRUE(sender.SendCommand(7));
    EXPECT_TRUE(sender.HasBuffer());
    sender.ClearBuffer();
    EXPECT_FALSE(sender.HasBuffer());
    ClearTraffic();
    EXPECT_TRUE(sender.SendCommandBuffer());
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(Sender, TooLongRawArgumentIsRefusedWithoutTraffic)
{
    Fx2Devices d(Device());
    ScriptedUSBError camera;
    CommandSetterSonySci setter;
    CommandSenderStandard sender(&setter, &camera, &d.i2c, &d.fx2);
    // The first byte is the argument count. Three prefix bytes and the command byte leave 36
    // places in a 40-byte frame, so 37 is one too many.
    unsigned char raw[40] = {37};
    EXPECT_FALSE(sender.SendCommandRaw(0x44, raw));
    EXPECT_TRUE(Transfers().empty());
    // The frame is refused while it is being built, so there is no failed write that could lead to
    // a recovery or an error report.
    EXPECT_TRUE(camera.recoveries.empty());
    EXPECT_TRUE(camera.errors.empty());
    EXPECT_FALSE(sender.HasBuffer());  // nothing to send again either

    raw[0] = 36;
    EXPECT_TRUE(sender.SendCommandRaw(0x44, raw));
    ASSERT_EQ(PortWrites().size(), 1u);
    EXPECT_EQ(PortWrites()[0].data.size(), 40u);
}

TEST_F(Sender, FramesOnTheWire)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.par.Init(4));

    CommandSetterZelk zelk;
    CommandSenderZelk zelkSender(&zelk, nullptr, &d.par);
    ClearTraffic();
    ASSERT_TRUE(zelkSender.SendCommandWord(0x68, 0x1234));
    const auto writes = Transfers(0x02);
    ASSERT_EQ(writes.size(), 1u);
    // Five words of two bytes: three for the prefix, one for the command and one for the argument.
    EXPECT_EQ(writes[0].length, 10);
    EXPECT_EQ(Frames().back(), (std::vector<uint16_t>{0x0043, 0x004D, 0x0044, 0x0068, 0x1234}));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].command, 10);
    EXPECT_EQ(Commands()[0].replyFlag, 0xFF);

    // An odd frame goes without its last byte.
    unsigned char raw[] = {7, 1, 2, 3, 4, 5, 6, 7};
    // Six prefix bytes, the command with its pad byte and seven arguments make 15. The bus moves
    // whole words, so 14 go out and the last word is 0x0605, without the argument 7.
    ClearTraffic();
    ASSERT_TRUE(zelkSender.SendCommandRaw(0x69, raw));
    EXPECT_EQ(zelk.GetDataLength(), 15);
    EXPECT_EQ(Transfers(0x02).at(0).length, 14);
    EXPECT_EQ(Frames().back(), (std::vector<uint16_t>{0x0043, 0x004D, 0x0044, 0x0069, 0x0201,
                                                      0x0403, 0x0605}));

    CommandSetterSonySci sony;
    CommandSenderStandard sonySender(&sony, nullptr, &d.i2c, &d.fx2);
    // The Zelk frames went over the parallel bus and left no I2C port writes, so this send and the
    // next account for the two entries expected below.
    ASSERT_TRUE(sonySender.SendCommand(0x52));
    CommandSetterStandard plain(nullptr, 0);
    CommandSenderStandard plainSender(&plain, nullptr, &d.i2c, &d.fx2);
    ASSERT_TRUE(plainSender.SendCommandInt(5, 772));

    const auto ports = PortWrites();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(Hex(ports[0].data), Hex({0x43, 0x4D, 0x44, 0x52, 0x00}));
    // 772 is 0x0304, sent as four bytes with the lowest first.
    EXPECT_EQ(Hex(ports[1].data), Hex({0x05, 0x04, 0x03, 0x00, 0x00}));
    EXPECT_TRUE(ports[1].end);
    EXPECT_EQ(Commands().back().timeout, 60000u);
}
