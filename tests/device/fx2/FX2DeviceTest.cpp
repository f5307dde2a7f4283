/*
 * Checks the pin functions of the FX2 device against simulated ports. Pins are numbered across
 * five ports of eight, so pin 9 is bit 1 of port 1. Writes carry a keep mask and a set mask, which
 * lets one pin change while its neighbours stay, and reads fetch the input bytes of the five ports
 * together. The last test follows a time-out through the I2C device and then the parallel device,
 * an order that matters when the first step fails.
 */
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class Pins : public Fx2BridgeFixture
{
protected:
    void SetInputs(int port, uint8_t levels)
    {
        board->WithPorts([&](VexaSim::SimFx2Ports& p) { p.SetInputs(port, levels); });
    }
    uint8_t Latch(int port)
    {
        return board->WithPorts([&](VexaSim::SimFx2Ports& p) { return p.Latch(port); });
    }
    // A set bit marks the pin as an output.
    uint8_t Enables(int port)
    {
        return board->WithPorts([&](VexaSim::SimFx2Ports& p) { return p.OutputEnables(port); });
    }
};

} // namespace

// Port 1 goes from F0 to F1 with pin 8 on, then to 71 with pin 15 off. The directions of port 3 go
// from 0C to 0D with pin 24, then to 09 with pin 26.
TEST_F(Pins, PinLevelsFollowKeepAndSetPairs)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.fx2.SetPort(1, 0xF0));
    ASSERT_TRUE(d.fx2.SetBit(8, true));
    ASSERT_TRUE(d.fx2.SetBit(15, false));
    EXPECT_EQ(Latch(1), 0x71);
    ASSERT_TRUE(d.fx2.SetPortDirection(3, 0x0C));
    ASSERT_TRUE(d.fx2.SetBitDirection(24, 1));
    ASSERT_TRUE(d.fx2.SetBitDirection(26, 0));
    EXPECT_EQ(Enables(3), 0x09);
    for (int port : {0, 2, 4}) {
        EXPECT_EQ(Latch(port), 0x00);
        EXPECT_EQ(Enables(port), 0x00);
    }
    const auto changes = board->WithPorts([](VexaSim::SimFx2Ports& p) { return p.Changes(); });
    // The three latch writes; the direction calls add no entry.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].before, 0xF1);
    EXPECT_EQ(changes[2].after, 0x71);
}

TEST_F(Pins, GetBitReadsInputsOnInputPinsAndTheLatchOnOutputs)
{
    Fx2Devices d(Device());
    SetInputs(3, 0x10);
    SetInputs(1, 0x00);
    ASSERT_TRUE(d.fx2.SetBitDirection(9, 1));
    ASSERT_TRUE(d.fx2.SetBit(9, true));

    struct Case
    {
        int bit;
        bool level;
    };
    // Pin 28 is bit 4 of port 3, which the input 0x10 raises. Pin 9 reads true although the inputs
    // of port 1 are 0, because it is an output and its latch is on.
    for (Case c : {Case{28, true}, Case{27, false}, Case{9, true}, Case{8, false},
                   Case{39, false}}) {
        SCOPED_TRACE(c.bit);
        ClearTraffic();
        // Starts at the opposite level, so a result that was never written would be noticed.
        bool level = !c.level;
        EXPECT_TRUE(d.fx2.GetBit(c.bit, &level));
        EXPECT_EQ(level, c.level);
        const auto reads = Transfers(0x86);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].length, 9);  // the five input bytes
    }
}

TEST_F(Pins, FailedReadReportsLevelFalse)
{
    Fx2Devices d(Device());
    SetInputs(0, 0xFF);
    board->FailNextPortRead();
    // The pin is high and the variable starts as true, so the false below can only come from the
    // failed read.
    bool level = true;
    EXPECT_FALSE(d.fx2.GetBit(2, &level));
    EXPECT_FALSE(level);

    board->FailNextPortRead();
    // Pin 5 is high, yet a failed read gives false: this result alone cannot tell a failure from a
    // FIFO that is not empty.
    EXPECT_FALSE(d.fx2.RxFIFOEmpty());
    EXPECT_TRUE(d.fx2.GetBit(2, &level));
    EXPECT_TRUE(level);
}

TEST_F(Pins, FifoFlagsArePins5And6)
{
    Fx2Devices d(Device());
    // 0x20 raises pin 5 and 0x40 raises pin 6; a high pin means empty.
    SetInputs(0, 0x20);
    EXPECT_TRUE(d.fx2.RxFIFOEmpty());
    EXPECT_FALSE(d.fx2.TxFIFOEmpty());
    SetInputs(0, 0x40);
    EXPECT_FALSE(d.fx2.RxFIFOEmpty());
    EXPECT_TRUE(d.fx2.TxFIFOEmpty());
}

TEST_F(Pins, TimeOutReachesTheParallelBusOnlyAfterI2C)
{
    Fx2Devices d(Device());
    bridge->FailWrites(1, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(d.fx2.SetTimeout(9500));
    EXPECT_EQ(Transfers(0x04).size(), 1u);  // the I2C one, refused; nothing after it

    ClearTraffic();
    EXPECT_TRUE(d.fx2.SetTimeout(9500));
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    // Subcode 1 is the I2C time-out and 0 the parallel one.
    EXPECT_EQ(commands[0].subCode, 1);
    EXPECT_EQ(commands[1].subCode, 0);
    EXPECT_EQ(board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.Timeout(); }), 9500);
    EXPECT_EQ(board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Timeout(); }), 9500);

    // The parallel bus kept the value: its reads wait the long time.
    ASSERT_TRUE(d.par.Init(4));
    board->WithGpif([](VexaSim::SimFx2Gpif& g) { g.QueueWords({1}); });
    ClearTraffic();
    unsigned char word[2];
    ASSERT_TRUE(d.par.In(word, 1));
    EXPECT_EQ(Transfers(0x88).at(0).timeout, 70000u);
}
