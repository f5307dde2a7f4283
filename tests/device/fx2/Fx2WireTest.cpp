/*
 * Pins down what the device classes send over the USB bridge for a given call. The tests build
 * fresh devices on the fixture's simulated board, make a call, and compare the recorded commands
 * or transfers with literal values. One table holds calls that must succeed, with their exact
 * commands and time-outs; another holds calls that must be refused before any transfer. Some calls
 * depend on earlier ones: SPI transfers need Init, and parallel transfers need a block to have
 * been attempted, even if it failed to arrive. Such preparation runs before ClearTraffic, so it
 * stays out of the comparison.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/CommandDevice.h"
#include "device/fx2/CommandSenderFactory.h"
#include "device/fx2/DeviceReaderFactory.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/ParModes.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class Fx2Wire : public Fx2BridgeFixture
{
};

// Turns a pointer and length into a value, which can be stored in a table row and compared with
// the recorded data.
WireBytes Blob(const unsigned char* data, int length)
{
    return WireBytes(data, data + length);
}

// The expected bytes come from ParModes itself, so the rows that use this check that the chosen
// block arrives unchanged, not what it contains.
WireBytes ListBlob(int index)
{
    int length = 0;
    const unsigned char* data = ParModes::App.GetListData(index, &length);
    return Blob(data, length);
}

// The counterpart of ListBlob for blocks chosen by type instead of by index.
WireBytes NamedBlob(ParModeInitDataType type)
{
    int length = 0;
    const unsigned char* data = ParModes::App.GetInitData(type, &length);
    return Blob(data, length);
}

} // namespace

// Checks the complete 22 bytes of one command, header included. The 06 at offset 12 is the number
// of data bytes, which start at offset 16: the address byte 0x80 and then the five-byte frame 56
// 79 6D 12 34.
TEST_F(Fx2Wire, VymByteCommandIsWrittenByteForByteAndItsReplyRead)
{
    Fx2Devices devices(Device());
    std::unique_ptr<ICommandSender> sender(CommandSenderFactory::Create(
        nullptr, &devices.i2c, &devices.par, &devices.fx2, VexaCameraType::CameraTypeVym));

    ASSERT_TRUE(sender->SendCommandByte(0x12, 0x34));

    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    WireBytes raw = commands[0].raw;
    ASSERT_EQ(raw.size(), 22u);
    raw[1] = 0;  // the sequence number is the process's
    EXPECT_EQ(Hex(raw), Hex({0x04, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x06, 0x00, 0x00, 0x00, 0x80, 0x56, 0x79, 0x6D, 0x12, 0x34}));
    const auto replies = Transfers(0x86);
    ASSERT_EQ(replies.size(), 1u);
    // A write brings back no data, so the reply is only the four bytes that would otherwise
    // surround an answer.
    EXPECT_EQ(replies[0].length, 4);
}

TEST_F(Fx2Wire, AnswerBytesAreTakenFromBetweenTheReplyMarkers)
{
    // Puts 31 to 38 at EEPROM offset 0x100. That is more than the read asks for, so reading too
    // far would return recognisable bytes.
    board->WithI2C([](VexaSim::SimFx2I2C& i2c) {
        for (int i = 0; i < 8; ++i)
            i2c.Eeprom()[static_cast<size_t>(0x100 + i)] = static_cast<uint8_t>(0x31 + i);
    });
    Fx2Devices devices(Device());
    // Writing these two bytes selects EEPROM offset 0x0100, high byte first, and the read below
    // starts there.
    const unsigned char address[] = {0x01, 0x00};
    ASSERT_TRUE(devices.i2c.WriteBytes(0x51, 2, address, false, false, 100));
    ClearTraffic();

    // Five bytes are requested into seven; the two 0xEE guards show that neither the closing reply
    // bytes nor further data are copied.
    unsigned char answer[7] = {0, 0, 0, 0, 0, 0xEE, 0xEE};
    ASSERT_TRUE(devices.i2c.ReadBytes(0x51, 5, answer, 100));

    const auto replies = Transfers(0x86);
    ASSERT_EQ(replies.size(), 1u);
    // Five answer bytes plus four around them.
    EXPECT_EQ(replies[0].length, 9);
    EXPECT_EQ(Hex(WireBytes(answer, answer + 7)), Hex({0x31, 0x32, 0x33, 0x34, 0x35, 0xEE, 0xEE}));
}

TEST_F(Fx2Wire, EveryOperationSendsItsCommandWithItsTimeOut)
{
    struct Row
    {
        const char* name;
        // Runs before the traffic is cleared, so the commands it sends need not be listed in
        // expected.
        std::function<void(Fx2Devices&)> setup;
        std::function<bool(Fx2Devices&)> act;
        // Listed in sending order. Setting the FX2 time-out and initialising SPI send two commands
        // each; for SPI the port levels go out before the directions, so the pins have their
        // levels by the time they become outputs.
        std::vector<WireCommand> expected;
    };
    // The I2C rows send the address in front of these bytes, shifted left by one: 0x40 becomes
    // 0x80 and 0x51 becomes 0xA2. A read sets the lowest bit as well, which gives 0xA3.
    const unsigned char three[] = {0xA1, 0xB2, 0xC3};
    // Out counts words, so its rows pass 5 for these ten bytes, while the SPI transfer counts
    // bytes and passes 10.
    const unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const auto none = [](Fx2Devices&) {};
    // Parallel transfers are refused until a block has been loaded, so these rows load one first.
    const auto parReady = [](Fx2Devices& d) { d.par.Init(4); };
    // Returns a setup closure that copies its arguments. A failing ASSERT_TRUE only leaves the
    // closure, so the row would still go on to its act step, with the failure recorded.
    const auto spiOn = [](int cs, bool mode, int clock) {
        return [=](Fx2Devices& d) { ASSERT_TRUE(d.spi.Init(mode, cs, clock)); };
    };

    // Single pins are sent as a keep mask and a set mask: pin 13 is bit 5 of port 1, so 0xDF keeps
    // the other seven bits and 0x20 or 0x00 gives the new level. The register rows pack four bits
    // of register number above twelve bits of value: register 8 with 0x123 is sent as 81 23, and
    // register 0x1F with 0xF456 as F4 56, since the upper bits of both are dropped.
    const std::vector<Row> rows = {
        {"I2C time-out", none, [](Fx2Devices& d) { return d.i2c.SetTimeout(1234); },
         {{12, 0x00, 1, 1234, 0, 0, {}, 500}}},
        {"I2C speed", none, [](Fx2Devices& d) { return d.i2c.SetSpeed(3); },
         {{5, 0x00, 3, 0, 0, 0, {}, 500}}},
        {"I2C write", none,
         [&](Fx2Devices& d) { return d.i2c.WriteBytes(0x40, 3, three, 700); },
         {{4, 0xFF, 0, 0, 1, 0, {0x80, 0xA1, 0xB2, 0xC3}, 700}}},
        {"I2C write without end", none,
         [&](Fx2Devices& d) { return d.i2c.WriteBytes(0x40, 3, three, false, false, 701); },
         {{4, 0xFF, 0, 0, 0, 0, {0x80, 0xA1, 0xB2, 0xC3}, 701}}},
        {"I2C polled write", none,
         [&](Fx2Devices& d) { return d.i2c.WriteBytes(0x51, 3, three, true, false, 702); },
         {{4, 0xFF, 0xA2, 0xFFFF, 1, 0, {0xA2, 0xA1, 0xB2, 0xC3}, 702}}},
        {"I2C read", none,
         [](Fx2Devices& d) {
             // Only gives the read somewhere to put its four bytes; the row compares the command,
             // not the data.
             unsigned char b[4];
             return d.i2c.ReadBytes(0x51, 4, b, false, 800);
         },
         {{4, 0xFF, 0, 0, 0, 4, {0xA3}, 800}}},
        {"I2C read byte", none,
         [](Fx2Devices& d) {
             unsigned char b = 0;
             return d.i2c.ReadByte(0x51, &b, 801);
         },
         {{4, 0xFF, 0, 0, 1, 1, {0xA3}, 801}}},
        {"parallel list block 0", none, [](Fx2Devices& d) { return d.par.Init(0); },
         {{8, 0xFF, 0, 0, 0, 0, ListBlob(0), 500}}},
        {"parallel list block 9", none, [](Fx2Devices& d) { return d.par.Init(9); },
         {{8, 0xFF, 0, 0, 0, 0, ListBlob(9), 500}}},
        {"parallel named block", none,
         [](Fx2Devices& d) { return d.par.InitUsingArray(ParModeInitDataType::Init); },
         {{8, 0xFF, 0, 0, 0, 0, NamedBlob(ParModeInitDataType::Init), 500}}},
        {"parallel time-out", none, [](Fx2Devices& d) { return d.par.SetTimeout(9000); },
         {{12, 0x00, 0, 9000, 0, 0, {}, 500}}},
        {"parallel write with wait", parReady,
         [&](Fx2Devices& d) { return d.par.Out(ten, 5, true); },
         {{10, 0xFF, 0, 0, 0, 0, {}, 10000}}},
        {"parallel write without wait", parReady,
         [&](Fx2Devices& d) { return d.par.Out(ten, 5, false); },
         {{10, 0x00, 0, 0, 0, 0, {}, 10000}}},
        {"parallel read request of 0x10000 words", parReady,
         [](Fx2Devices& d) {
             // 0x10000 words are 0x20000 bytes, a size that does not fit in 16 bits. The command
             // carries it in two halves, 0 for the low one and 2 for the high one.
             std::vector<unsigned char> b(0x20000);
             // No words are queued, so the result of the read is ignored and the row looks at the
             // request alone.
             d.par.In(b.data(), 0x10000);
             return true;
         },
         {{9, 0x00, 0, 2, 0, 0, {}, 500}}},
        {"set port", none, [](Fx2Devices& d) { return d.fx2.SetPort(2, 0x5A); },
         {{1, 0x00, 0, 0, 0, 0, PortPairs(2, 0x00, 0x5A, true), 500}}},
        {"set port direction", none,
         [](Fx2Devices& d) { return d.fx2.SetPortDirection(4, 0x0F); },
         {{2, 0x00, 0, 0, 0, 0, PortPairs(4, 0x00, 0x0F, false), 500}}},
        {"set bit 13 on", none, [](Fx2Devices& d) { return d.fx2.SetBit(13, true); },
         {{1, 0x00, 0, 0, 0, 0, PortPairs(1, 0xDF, 0x20, true), 500}}},
        {"set bit 13 off", none, [](Fx2Devices& d) { return d.fx2.SetBit(13, false); },
         {{1, 0x00, 0, 0, 0, 0, PortPairs(1, 0xDF, 0x00, true), 500}}},
        {"bit 39 becomes an output", none,
         [](Fx2Devices& d) { return d.fx2.SetBitDirection(39, 1); },
         {{2, 0x00, 0, 0, 0, 0, PortPairs(4, 0x7F, 0x80, false), 500}}},
        {"bit 0 becomes an input", none,
         [](Fx2Devices& d) { return d.fx2.SetBitDirection(0, 0); },
         {{2, 0x00, 0, 0, 0, 0, PortPairs(0, 0xFE, 0x00, false), 500}}},
        {"get bit", none,
         [](Fx2Devices& d) {
             // The pin number never reaches the wire: the command asks for the five input bytes,
             // and pin 7 is picked out of them afterwards.
             bool level = true;
             return d.fx2.GetBit(7, &level);
         },
         {{3, 0x00, 0, 0, 0, 5, {}, 500}}},
        {"FX2 time-out", none, [](Fx2Devices& d) { return d.fx2.SetTimeout(3000); },
         {{12, 0x00, 1, 3000, 0, 0, {}, 500}, {12, 0x00, 0, 3000, 0, 0, {}, 500}}},
        {"SPI init chip select 2", none,
         [](Fx2Devices& d) { return d.spi.Init(false, 2, 0); },
         {{1, 0x00, 0, 0, 0, 0, PortPairs(0, 0x1F, 0x80, true), 500},
          {2, 0x00, 0, 0, 0, 0, PortPairs(0, 0x0F, 0xE0, false), 500}}},
        {"SPI init chip select 3", none,
         [](Fx2Devices& d) { return d.spi.Init(true, 3, 4); },
         {{1, 0x00, 0, 0, 0, 0, PortPairs(0, 0x1F, 0xC0, true), 500},
          {2, 0x00, 0, 0, 0, 0, PortPairs(0, 0x0F, 0xE0, false), 500}}},
        {"SPI transfer", spiOn(5, true, 3),
         [&](Fx2Devices& d) {
             // The mode and the chip select share one byte: mode true sets the top bit, so chip
             // select 5 gives 0x85, while mode false with chip select 1 gives 0x01.
             unsigned char in[10];
             return d.spi.Transfer(ten, in, 10);
         },
         {{6, 0x00, 0x85, 43, 1, 10, WireBytes(ten, ten + 10), 2000}}},
        {"register write", spiOn(1, false, 1),
         [](Fx2Devices& d) { return d.kv.SPIWrite(8, 0x123); },
         {{6, 0x00, 0x01, 3, 1, 2, {0x81, 0x23}, 2000}}},
        {"register write drops high bits", spiOn(1, false, 1),
         [](Fx2Devices& d) { return d.kv.SPIWrite(0x1F, 0xF456); },
         {{6, 0x00, 0x01, 3, 1, 2, {0xF4, 0x56}, 2000}}},
        {"CMD read word", spiOn(2, false, 2),
         [](Fx2Devices& d) {
             // 253 is the 0xFD after the prefix, and the word follows high byte first. The two
             // zero bytes at the end make room for the answer, because SPI receives a byte for
             // each one it sends.
             int answer = 0;
             return d.sci.ReadWord(253, 0x1234, &answer) && answer == 0x1234;
         },
         {{6, 0x00, 0x02, 18, 1, 8, {0x43, 0x4D, 0x44, 0xFD, 0x12, 0x34, 0x00, 0x00}, 2000}}},
        {"CMD send word", spiOn(2, false, 2),
         [](Fx2Devices& d) { return d.sci.SendCommandWord(0x21, 0xABCD); },
         {{6, 0x00, 0x02, 18, 1, 6, {0x43, 0x4D, 0x44, 0x21, 0xAB, 0xCD}, 2000}}},
        {"CMD send", spiOn(2, false, 2), [](Fx2Devices& d) { return d.sci.SendCommand(0x22); },
         {{6, 0x00, 0x02, 18, 1, 4, {0x43, 0x4D, 0x44, 0x22}, 2000}}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // New devices for each row, so that a row cannot pass thanks to an Init made by an earlier
        // one.
        Fx2Devices devices(Device());
        row.setup(devices);
        ClearTraffic();
        EXPECT_TRUE(row.act(devices));
        std::vector<VexaSim::SimBridgeCommand> seen = Commands();
        EXPECT_EQ(Describe(seen), Describe(row.expected));
    }
}

// Bad arguments and calls made too early must return false before anything goes out. The transfer
// log is checked as well as the result, since a call that sent something and then failed would
// also return false.
TEST_F(Fx2Wire, RefusedArgumentsSendNothing)
{
    struct Row
    {
        const char* name;
        // Brings the devices far enough that the bad argument, and not a missing Init, is the
        // reason for the refusal.
        std::function<void(Fx2Devices&)> setup;
        std::function<bool(Fx2Devices&)> act;
    };
    // Holds enough bytes for the positive counts used below, the largest being two words or four
    // bytes.
    unsigned char buffer[16] = {};
    const auto none = [](Fx2Devices&) {};
    // Used by the SPI and CMD rows that test an argument; the row for a transfer before init uses
    // none instead.
    const auto spiOn = [](Fx2Devices& d) { ASSERT_TRUE(d.spi.Init(false, 2, 0)); };

    // The limit rows stand just outside the accepted range: address 0x80 lies past seven bits,
    // port 5 and pin 40 past five ports of eight pins, chip select 8 past 7, and list block 10
    // past 9. Null pointers, negative lengths and an SPI transfer of zero bytes without an output
    // buffer are refused too.
    const std::vector<Row> rows = {
        {"I2C write to 0x80", none,
         [&](Fx2Devices& d) { return d.i2c.WriteBytes(0x80, 1, buffer, 100); }},
        {"I2C write without data", none,
         [](Fx2Devices& d) { return d.i2c.WriteBytes(0x40, 2, nullptr, 100); }},
        {"I2C write of a negative length", none,
         [&](Fx2Devices& d) { return d.i2c.WriteBytes(0x40, -1, buffer, 100); }},
        {"I2C read from 0x80", none,
         [&](Fx2Devices& d) { return d.i2c.ReadBytes(0x80, 1, buffer, 100); }},
        {"I2C read from a negative address", none,
         [&](Fx2Devices& d) { return d.i2c.ReadBytes(-1, 1, buffer, 100); }},
        {"I2C read without a buffer", none,
         [](Fx2Devices& d) { return d.i2c.ReadBytes(0x51, 2, nullptr, 100); }},
        {"I2C read byte without a buffer", none,
         [](Fx2Devices& d) { return d.i2c.ReadByte(0x51, nullptr, 100); }},
        {"port 5", none, [](Fx2Devices& d) { return d.fx2.SetPort(5, 0x01); }},
        {"port 5 direction", none, [](Fx2Devices& d) { return d.fx2.SetPortDirection(5, 1); }},
        {"set bit 40", none, [](Fx2Devices& d) { return d.fx2.SetBit(40, true); }},
        {"set bit -1", none, [](Fx2Devices& d) { return d.fx2.SetBit(-1, true); }},
        {"bit 40 direction", none, [](Fx2Devices& d) { return d.fx2.SetBitDirection(40, 1); }},
        {"get bit 40", none,
         [](Fx2Devices& d) {
             // A valid target for the result, which leaves pin 40 as the only reason to refuse.
             bool level = false;
             return d.fx2.GetBit(40, &level);
         }},
        {"get bit without a level", none,
         [](Fx2Devices& d) { return d.fx2.GetBit(3, nullptr); }},
        {"SPI chip select 8", none, [](Fx2Devices& d) { return d.spi.Init(false, 8, 0); }},
        {"SPI chip select -1", none, [](Fx2Devices& d) { return d.spi.Init(false, -1, 0); }},
        {"SPI transfer before init", none,
         [&](Fx2Devices& d) { return d.spi.Transfer(buffer, buffer, 4); }},
        {"SPI transfer of a negative length", spiOn,
         [&](Fx2Devices& d) { return d.spi.Transfer(buffer, buffer, -4); }},
        {"SPI transfer of nothing without a buffer", spiOn,
         [&](Fx2Devices& d) { return d.spi.Transfer(nullptr, buffer, 0); }},
        {"CMD command with a negative payload", spiOn,
         [&](Fx2Devices& d) { return d.sci.Command(1, buffer, -1, buffer, 2); }},
        {"CMD command with a negative answer", spiOn,
         [&](Fx2Devices& d) { return d.sci.Command(1, buffer, 1, buffer, -2); }},
        {"CMD raw frame with a negative length", spiOn,
         [&](Fx2Devices& d) { return d.sci.CommandRaw(buffer, -3, buffer, 2); }},
        {"CMD command without its payload", spiOn,
         [&](Fx2Devices& d) { return d.sci.Command(1, nullptr, 2, buffer, 2); }},
        {"parallel write before any block", none,
         [&](Fx2Devices& d) { return d.par.Out(buffer, 2, true); }},
        {"parallel read before any block", none,
         [&](Fx2Devices& d) { return d.par.In(buffer, 2); }},
        {"parallel write without data", [](Fx2Devices& d) { d.par.Init(4); },
         [](Fx2Devices& d) { return d.par.Out(nullptr, 2, true); }},
        {"parallel read without a buffer", [](Fx2Devices& d) { d.par.Init(4); },
         [](Fx2Devices& d) { return d.par.In(nullptr, 2); }},
        {"parallel list block 10", none, [](Fx2Devices& d) { return d.par.Init(10); }},
        {"parallel list block -1", none, [](Fx2Devices& d) { return d.par.Init(-1); }},
        {"parallel named block 3", none,
         [](Fx2Devices& d) { return d.par.InitUsingArray(static_cast<ParModeInitDataType>(3)); }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fx2Devices devices(Device());
        row.setup(devices);
        // Setup may have sent commands of its own, and they would make the check for no transfers
        // fail.
        ClearTraffic();
        EXPECT_FALSE(row.act(devices));
        EXPECT_TRUE(Transfers().empty());
    }
}

// Loading a block makes the bus ready even when the write is refused and Init returns false, so a
// caller that ignores the result can still transfer. Compare the refused rows above, where In
// without any Init sends nothing.
TEST_F(Fx2Wire, FailedListBlockStillMakesTheBusReady)
{
    Fx2Devices devices(Device());
    // Only one write is refused, and Init uses it up, so the read request that follows gets
    // through.
    bridge->FailWrites(1, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(devices.par.Init(2));
    // Ready although the block did not arrive: the read request goes out.
    unsigned char words[4];
    // Two words, matching the count passed to In and the four bytes of the buffer.
    board->WithGpif([](VexaSim::SimFx2Gpif& g) { g.QueueWords({1, 2}); });
    EXPECT_TRUE(devices.par.In(words, 2));
}
