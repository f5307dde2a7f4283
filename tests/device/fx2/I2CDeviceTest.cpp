/*
 * Drives the I2C calls against a simulated board and checks both what each call returns and what
 * the simulator holds afterwards. A test builds Fx2Devices over the fixture's Device(), acts
 * through d.i2c, then looks behind the driver with board->WithI2C. Address 0x51 is the EEPROM and
 * 0x40 the command port. Order matters, because EEPROM reads continue from the pointer the
 * previous access left.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class I2C : public Fx2BridgeFixture
{
protected:
    // Copies the bytes while the callback runs, so the result stays valid afterwards. The range is
    // not checked: address + n must lie inside the EEPROM.
    WireBytes Eeprom(int address, int n)
    {
        return board->WithI2C([&](VexaSim::SimFx2I2C& i) {
            return WireBytes(i.Eeprom().begin() + address, i.Eeprom().begin() + address + n);
        });
    }
};

// An EEPROM page write: the 2-byte big-endian address, then the data.
WireBytes PageWrite(int address, const WireBytes& data)
{
    // Address 0x0123 becomes 0x01, 0x23. Empty data leaves just those two bytes, which set the
    // pointer without writing.
    WireBytes bytes(2 + data.size());
    bytes[0] = static_cast<uint8_t>(address >> 8);
    bytes[1] = static_cast<uint8_t>(address & 0xFF);
    std::copy(data.begin(), data.end(), bytes.begin() + 2);
    return bytes;
}

} // namespace

TEST_F(I2C, EepromWritesPagesAndReadsSequentially)
{
    Fx2Devices d(Device());
    const WireBytes page = PageWrite(0x0123, {1, 2, 3, 4});
    ASSERT_TRUE(d.i2c.WriteBytes(0x51, static_cast<int>(page.size()), page.data(), true, true,
                                 100));
    EXPECT_EQ(Eeprom(0x0123, 4), (WireBytes{1, 2, 3, 4}));

    // Reading from one byte before the data to one byte after it shows 0xFF on both sides, so the
    // write touched only its four bytes.
    const WireBytes address = PageWrite(0x0122, {});
    ASSERT_TRUE(d.i2c.WriteBytes(0x51, 2, address.data(), false, false, 100));
    WireBytes read(6, 0);
    ASSERT_TRUE(d.i2c.ReadBytes(0x51, 6, read.data(), 100));
    EXPECT_EQ(read, (WireBytes{0xFF, 1, 2, 3, 4, 0xFF}));
    unsigned char next = 0;
    ASSERT_TRUE(d.i2c.ReadByte(0x51, &next, 100));
    EXPECT_EQ(next, 0xFF);
    // 0x0122 plus six bytes plus the single ReadByte gives 0x0129.
    EXPECT_EQ(board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.EepromPointer(); }), 0x0129);
}

TEST_F(I2C, EepromWriteAcrossAPageWrapsWithinIt)
{
    Fx2Devices d(Device());
    // The page covers 0x0010 to 0x001F, so two bytes fit and the other two go on at 0x0010.
    const WireBytes page = PageWrite(0x001E, {0xA1, 0xA2, 0xA3, 0xA4});
    ASSERT_TRUE(d.i2c.WriteBytes(0x51, static_cast<int>(page.size()), page.data(), true, true,
                                 100));
    EXPECT_EQ(Eeprom(0x001E, 2), (WireBytes{0xA1, 0xA2}));
    EXPECT_EQ(Eeprom(0x0010, 2), (WireBytes{0xA3, 0xA4}));
    EXPECT_EQ(Eeprom(0x0020, 2), (WireBytes{0xFF, 0xFF}));
    const auto writes = board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.EepromWrites(); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes[0].wrapped);
    EXPECT_TRUE(writes[0].poll);
}

TEST_F(I2C, UnpolledEepromWriteLeavesItBusyForOneAccess)
{
    Fx2Devices d(Device());
    const WireBytes page = PageWrite(0x0040, {9});
    // This overload takes no flags and returns while the EEPROM is still busy. The first refused
    // read uses up that state, so the same read then succeeds.
    ASSERT_TRUE(d.i2c.WriteBytes(0x51, static_cast<int>(page.size()), page.data(), 100));
    unsigned char byte = 0;
    EXPECT_FALSE(d.i2c.ReadByte(0x51, &byte, 100));  // still writing: no acknowledge
    EXPECT_TRUE(d.i2c.ReadByte(0x51, &byte, 100));
}

TEST_F(I2C, UnacknowledgedAccessesFail)
{
    Fx2Devices d(Device());
    unsigned char byte = 0;
    EXPECT_FALSE(d.i2c.ReadByte(0x23, &byte, 100));  // nobody at 0x23
    EXPECT_FALSE(d.i2c.ReadByte(0x40, &byte, 100));  // the command port has nothing to say

    // Counts from here: the first access passes, the second is refused, and the third passes
    // again.
    board->WithI2C([](VexaSim::SimFx2I2C& i) { i.NakAccess(2); });
    const unsigned char frame[] = {0x01};
    EXPECT_TRUE(d.i2c.WriteBytes(0x40, 1, frame, 100));
    EXPECT_FALSE(d.i2c.WriteBytes(0x40, 1, frame, 100));
    EXPECT_TRUE(d.i2c.WriteBytes(0x40, 1, frame, 100));
}

TEST_F(I2C, CommandPortRecordsWritesAndAnswersFromItsQueue)
{
    Fx2Devices d(Device());
    const unsigned char frame[] = {0x56, 0x79, 0x6D, 0x01};
    ASSERT_TRUE(d.i2c.WriteBytes(0x40, 4, frame, false, false, 100));
    board->WithI2C([](VexaSim::SimFx2I2C& i) { i.QueuePortRead({0x31, 0x32, 0x33}); });
    WireBytes answer(2, 0);
    ASSERT_TRUE(d.i2c.ReadBytes(0x40, 2, answer.data(), 100));
    EXPECT_EQ(answer, (WireBytes{0x31, 0x32}));
    EXPECT_FALSE(d.i2c.ReadBytes(0x40, 2, answer.data(), 100));  // one byte left: too few

    const auto writes = board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites(); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, WireBytes(frame, frame + 4));
    EXPECT_FALSE(writes[0].end);
    // Succeeds only because the refused two-byte read left the third queued byte in place.
    ASSERT_TRUE(d.i2c.ReadByte(0x40, answer.data(), 100));  // takes the last one
}

TEST_F(I2C, SpeedIsStored)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.i2c.SetSpeed(2));
    EXPECT_EQ(board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.Speed(); }), 2);
    EXPECT_TRUE(d.i2c.IsOpen());
}
