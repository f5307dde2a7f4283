/*
 * Drives a simulated FX3 camera with raw vendor control transfers and compares the answers with
 * what its FPGA and sensor models hold. Requests 0x31 and 0x32 reset the FPGA and send a
 * bitstream, 0x30 reads the status block back, 0x90 sends a command, and 0x92 followed by 0x91
 * selects and reads a value. The steps build on each other: a bitstream needs a reset FPGA, power
 * up needs a configured one, and register frames need the supply at least requested. Misuse stalls
 * the transfer or is recorded on the bus, so tests announce each violation they provoke.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/SimBusFixture.h"
#include "support/usb/SimFx3Rig.h"

using VexaSim::SimFx3Camera;
using VexaSim::SimFx3Fpga;
using VexaSim::SimFx3Sensor;

namespace {

using Bytes = std::vector<unsigned char>;

// The FPGA and sensor models of the simulated FX3 camera, driven with raw control transfers.
class SimFx3FpgaTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { rig.emplace(bus); }
    void TearDown() override
    {
        // The rig was built on the fixture's bus, so it is destroyed before the base class tears
        // down.
        rig.reset();
        SimBusFixture::TearDown();
    }
    SimFx3Camera& Camera() { return rig->Camera(); }
    SimFx3Fpga& Fpga() { return rig->Camera().Fpga(); }
    SimFx3Sensor& Sensor() { return rig->Camera().Sensor(); }

    // Returns the number of bytes taken, or a negative libusb code. The data is a by-value copy
    // because libusb takes a non-const pointer even for outgoing transfers.
    int Out(uint8_t request, Bytes data)
    {
        return rig->Device().ControlTransfer(0x40, request, 0, 0, data.data(),
                                             static_cast<uint16_t>(data.size()), 200);
    }
    // The status block, or nothing when the read failed.
    std::optional<Bytes> Status(uint16_t length = 9)
    {
        // The 0xEE filler differs from the idle values, so a byte the device did not write shows
        // up in a comparison.
        Bytes answer(length, 0xEE);
        int result = rig->Device().ControlTransfer(0xC0, 0x30, 0, 0, answer.data(), length, 200);
        if (result < 0)
            return std::nullopt;
        // Cut to the length really received, so a short answer fails a whole-block comparison.
        answer.resize(static_cast<size_t>(result));
        return answer;
    }
    int Command(uint16_t code, Bytes arguments = {})
    {
        // The code travels low byte first: 0x906 with arguments {1, 0} becomes 06 09 01 00, and a
        // full transfer returns 4.
        Bytes data = {static_cast<unsigned char>(code & 0xFF),
                      static_cast<unsigned char>(code >> 8)};
        data.insert(data.end(), arguments.begin(), arguments.end());
        return Out(0x90, data);
    }
    // A one-word value, or -1 when the read failed.
    int Value(uint16_t code)
    {
        // The result of the selection is not looked at; the caller learns of a failure through the
        // read below.
        Out(0x92, {static_cast<unsigned char>(code & 0xFF), static_cast<unsigned char>(code >> 8)});
        Bytes answer(2, 0);
        int result = rig->Device().ControlTransfer(0xC0, 0x91, 0, 0, answer.data(), 2, 200);
        // The shift binds tighter than the or, so bytes 02 00 give 2. A one-byte answer counts as
        // a failure too.
        return result == 2 ? answer[0] | answer[1] << 8 : -1;
    }
    // A bitstream that configures: the sync word as the port must receive it.
    void SendConfiguring() { EXPECT_EQ(Out(0x32, {0xFF, 0x55, 0x99, 0xAA, 0x66, 0x20}), 6); }

    std::optional<VexaTest::SimFx3Rig> rig;
};

}   // namespace

TEST_F(SimFx3FpgaTest, StatusBlockReportsTheFpgaAsTheBridgeSeesIt)
{
    // Byte 0 is 1 while unconfigured, bytes 2 to 5 hold the received count with the low byte
    // first, and byte 6 starts as 0xDE.
    EXPECT_EQ(Status(), (Bytes{1, 0, 0, 0, 0, 0, 0xDE, 0, 0}));   // unconfigured at start
    Fpga().SetCS(0x21);
    Fpga().SetInitB(0x12);
    Fpga().SetFlashResult(3);
    Fpga().SetSwapped(1);
    EXPECT_EQ(Out(0x31, {}), 0);
    SendConfiguring();
    // Together with the 6 bytes before it this makes 306 = 0x0132, which the block shows as 0x32,
    // 0x01, 0, 0.
    EXPECT_EQ(Out(0x32, Bytes(300, 0x20)), 300);
    EXPECT_EQ(Status(), (Bytes{0, 0x21, 0x32, 0x01, 0, 0, 0x12, 3, 1}));   // 306 bytes
    // Four different bytes prove the order of the whole count, which the real 306 with its two
    // zero bytes cannot.
    Fpga().SetReportedCount(0x0A0B0C0D);
    EXPECT_EQ(Status(), (Bytes{0, 0x21, 0x0D, 0x0C, 0x0B, 0x0A, 0x12, 3, 1}));
    // Transfer sizes are kept one by one, not merged into a total.
    EXPECT_EQ(Fpga().Chunks(), (std::vector<int>{6, 300}));
    EXPECT_EQ(Fpga().Resets(), 1);

    // A reset unconfigures and clears what was sent.
    EXPECT_EQ(Out(0x31, {}), 0);
    EXPECT_FALSE(Fpga().IsConfigured());
    EXPECT_EQ(Fpga().Count(), 0);
    EXPECT_TRUE(Fpga().Wire().empty());
}

TEST_F(SimFx3FpgaTest, OnlyTheReversedSyncWordOnTheWireConfigures)
{
    struct Row
    {
        const char* name;
        Bytes stream;
        bool never;
        bool configured;
    };
    // Reversing the bits of each byte turns AA 99 55 66 into 55 99 AA 66; 0x99 and 0x66 read the
    // same both ways, so the two orders differ in just two bytes.
    const std::vector<Row> rows = {
        {"reversed sync word", {0x55, 0x99, 0xAA, 0x66}, false, true},
        {"natural sync word, as a host that forgot to reverse sends it",
         {0xAA, 0x99, 0x55, 0x66},
         false,
         false},
        {"no sync word", {1, 2, 3, 4, 5}, false, false},
        {"a design that never starts", {0x55, 0x99, 0xAA, 0x66}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fpga().SetNeverConfigures(row.never);
        // All rows share one FPGA, so each starts with a reset that drops what the previous row
        // sent and configured.
        EXPECT_EQ(Out(0x31, {}), 0);
        EXPECT_EQ(Status().value()[0], 1);   // nothing sent yet
        EXPECT_EQ(Out(0x32, row.stream), static_cast<int>(row.stream.size()));
        // The status byte is inverted against IsConfigured(): 0 means configured.
        EXPECT_EQ(Status().value()[0], row.configured ? 0 : 1);
        EXPECT_EQ(Fpga().IsConfigured(), row.configured);
    }

    // A flash-loaded FPGA is configured before anything is sent.
    Fpga().SetNeverConfigures(false);
    EXPECT_EQ(Out(0x31, {}), 0);
    // Set after the reset, since a reset would unconfigure the FPGA again.
    Fpga().SetConfiguredAtStart();
    EXPECT_EQ(Status().value()[0], 0);
}

TEST_F(SimFx3FpgaTest, AnExpectedImageMustArriveWithEveryByteReversed)
{
    const Bytes image = {0x00, 0x09, 0xAA, 0x99, 0x55, 0x66, 0x20, 0x01};
    // Bits are reversed within each byte while the bytes keep their order: 0x09 = 00001001 becomes
    // 10010000 = 0x90, and 0x20 becomes 0x04.
    const Bytes wire = {0x00, 0x90, 0x55, 0x99, 0xAA, 0x66, 0x04, 0x80};
    Fpga().ExpectImage(image);
    EXPECT_EQ(Out(0x31, {}), 0);
    // The cut falls after 0x55, inside the sync word, so both the sync search and the image
    // comparison must carry on across chunks.
    EXPECT_EQ(Out(0x32, Bytes(wire.begin(), wire.begin() + 3)), 3);
    EXPECT_EQ(Out(0x32, Bytes(wire.begin() + 3, wire.end())), 5);
    EXPECT_EQ(Status().value()[0], 0);

    ExpectViolation("differs from the expected image at byte 7");
    EXPECT_EQ(Out(0x31, {}), 0);
    Bytes wrong = wire;
    wrong[7] = 0x01;   // not reversed
    // The chunk is still taken in full. The mismatch shows as a violation and an unconfigured
    // FPGA, although the sync word itself was right.
    EXPECT_EQ(Out(0x32, wrong), 8);
    EXPECT_EQ(Status().value()[0], 1);
}

TEST_F(SimFx3FpgaTest, FpgaProtocolErrorsAreViolations)
{
    ExpectViolation("a status read of 8 bytes");
    EXPECT_FALSE(Status(8).has_value());
    // Chunks may hold 1 to 2048 bytes: 0 and 2049 stall, and 2048 below passes.
    ExpectViolation("a bitstream chunk of 0 bytes");
    EXPECT_EQ(Out(0x32, {}), LIBUSB_ERROR_PIPE);
    ExpectViolation("a bitstream chunk of 2049 bytes");
    EXPECT_EQ(Out(0x32, Bytes(2049, 0)), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Out(0x32, Bytes(2048, 0)), 2048);
    // The message gives the request in decimal: 49 is 0x31, the reset, which carries no data.
    ExpectViolation("data with request 49");
    EXPECT_EQ(Out(0x31, {1}), LIBUSB_ERROR_PIPE);

    // With the FPGA configured and no 0x31 in between, even a chunk of legal size is refused.
    Fpga().SetConfiguredAtStart();
    ExpectViolation("a configured FPGA that was not reset");
    EXPECT_EQ(Out(0x32, {1}), LIBUSB_ERROR_PIPE);
    // One each for the short status read, the empty chunk, the oversized chunk, the reset with
    // data and the missing reset.
    EXPECT_EQ(bus.Violations().size(), 5u);
}

TEST_F(SimFx3FpgaTest, TheSupplyComesUpAndGoesDownAfterItsReads)
{
    // Command 2 is refused while the FPGA is unconfigured.
    Fpga().SetConfiguredAtStart();
    EXPECT_EQ(Value(4), 0);
    EXPECT_EQ(Value(5), 0);

    // Counted in value-4 reads after command 2: the first two answer 0 and the third answers 1.
    Sensor().SetPowerGoodAfterReads(3);
    EXPECT_EQ(Command(2), 2);
    EXPECT_EQ(Value(4), 0);
    EXPECT_EQ(Command(2), 2);   // asking again does not restart the count
    EXPECT_EQ(Value(4), 0);
    EXPECT_EQ(Value(5), 0);   // value 5 is no value-4 read
    EXPECT_EQ(Value(4), 1);
    EXPECT_EQ(Value(5), 1);
    EXPECT_TRUE(Sensor().IsPowered());

    // The way down counts alike: the first value-4 read still answers 1, the second 0, and value 5
    // follows.
    Sensor().SetPowerOffAfterReads(2);
    EXPECT_EQ(Command(3), 2);
    EXPECT_EQ(Value(4), 1);
    EXPECT_EQ(Value(5), 1);
    EXPECT_EQ(Value(4), 0);
    EXPECT_EQ(Value(5), 0);

    // A good supply that reports another word; a supply that never comes up or never goes.
    Sensor().SetPowerGoodWord(2);
    // With a count of 1 the first read already finds the supply good, and value 4 passes on the
    // word 2 instead of 1.
    Sensor().SetPowerGoodAfterReads(1);
    EXPECT_EQ(Command(2), 2);
    EXPECT_EQ(Value(4), 2);
    Sensor().SetPowerNeverOff();
    EXPECT_EQ(Command(3), 2);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Value(4), 2);
    // The changed count acts on the power down already requested, so no second command 3 is
    // needed.
    Sensor().SetPowerOffAfterReads(1);
    EXPECT_EQ(Value(4), 0);
    Sensor().SetPowerNeverGood();
    EXPECT_EQ(Command(2), 2);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Value(4), 0);

    // Failed reads.
    Sensor().FailPowerGoodReads(2);
    EXPECT_EQ(Value(4), -1);
    EXPECT_EQ(Value(4), -1);
    // After the two failures the read works again and answers 0, as the supply still never becomes
    // good.
    EXPECT_EQ(Value(4), 0);

    // Values 8, 0x904 and 0x906 are only stored.
    EXPECT_EQ(Command(0x906, {1, 0}), 4);
    // The stored value is the arguments alone, without the two code bytes.
    EXPECT_EQ(Camera().Value(0x906), (Bytes{1, 0}));
}

TEST_F(SimFx3FpgaTest, RegisterFramesSetRegistersWhileTheSupplyIsUpOrRequested)
{
    Fpga().SetConfiguredAtStart();
    ExpectViolation("a register frame while the sensor supply is off");
    EXPECT_EQ(Command(6, {0x02, 0x05, 0x10, 0x01, 0x44}), LIBUSB_ERROR_PIPE);

    Sensor().SetPowerGoodAfterReads(5);
    EXPECT_EQ(Command(2), 2);   // requested, not yet good: frames are taken
    // The short form is 0x02, target, address, 0x01, value; with the code that makes 7 bytes.
    EXPECT_EQ(Command(6, {0x02, 0x05, 0x10, 0x01, 0x44}), 7);
    // The wide form is 0x03, 0x81, a two-byte address with the high byte first, 0x01, value: it
    // sets 0x03A4 to 0x2C.
    EXPECT_EQ(Command(6, {0x03, 0x81, 0x03, 0xA4, 0x01, 0x2C}), 8);
    EXPECT_EQ(Sensor().Register(0x05, 0x10), 0x44);
    EXPECT_EQ(Sensor().Register(SimFx3Sensor::WideTarget, 0x03A4), 0x2C);
    EXPECT_FALSE(Sensor().Register(0x05, 0x11).has_value());

    // In turn: a fourth byte other than 0x01, a missing value, 0x80 in place of 0x81, and an
    // unknown first byte.
    for (Bytes bad : {Bytes{0x02, 0x05, 0x10, 0x02, 0x44}, Bytes{0x02, 0x05, 0x10, 0x01},
                      Bytes{0x03, 0x80, 0x03, 0xA4, 0x01, 0x2C}, Bytes{0x04, 0, 0, 0, 0}}) {
        ExpectViolation("a register frame of another shape");
        EXPECT_EQ(Command(6, bad), LIBUSB_ERROR_PIPE);
    }

    // Stalled frames are not applied.
    Sensor().FailRegisterWrites(1, 1);
    // The setting lets one frame pass and stalls the next one, so the third goes through again.
    EXPECT_EQ(Command(6, {0x02, 0x07, 0x01, 0x01, 0x11}), 7);
    EXPECT_EQ(Command(6, {0x02, 0x07, 0x02, 0x01, 0x22}), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Command(6, {0x02, 0x07, 0x03, 0x01, 0x33}), 7);
    EXPECT_FALSE(Sensor().Register(0x07, 0x02).has_value());
    std::vector<SimFx3Sensor::RegisterWrite> writes = Sensor().Writes();
    // Two frames from above plus the first and third here; refused and stalled frames leave no
    // entry.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[1].frame, (Bytes{0x03, 0x81, 0x03, 0xA4, 0x01, 0x2C}));
    EXPECT_EQ(writes[3].address, 0x03);

    // After command 3 frames are refused again until power is asked for.
    EXPECT_EQ(Command(3), 2);
    ExpectViolation("a register frame while the sensor supply is off");
    EXPECT_EQ(Command(6, {0x02, 0x05, 0x10, 0x01, 0x44}), LIBUSB_ERROR_PIPE);
}

TEST_F(SimFx3FpgaTest, PowerUpWithoutAConfiguredFpgaIsAViolation)
{
    ExpectViolation("command 2 (power up) while the FPGA is not configured");
    EXPECT_EQ(Command(2), LIBUSB_ERROR_PIPE);
    EXPECT_TRUE(Camera().Commands().empty());   // refused commands are not stored
    // The supply can be up without command 2 and without a configured FPGA.
    Sensor().SetPoweredAtStart();
    EXPECT_EQ(Value(5), 1);
}
