/*
 * Drives the EEPROM device over a simulated USB bridge and compares two things: the commands that
 * crossed the wire and the bytes left in the simulated memory. Each bridge test builds its own
 * device, acts through it and then reads the recorded traffic with Commands(), while
 * ClearTraffic() separates the phases of one test. Faults are armed on the simulated I2C side
 * before the call they are meant to break.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/eeprom/EEPDevice.h"
#include "device/eeprom/EEPDeviceEmpty.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class EEPDeviceTest : public Fx2BridgeFixture
{
protected:
    // Looks straight into the simulated memory, so it adds nothing to Commands() and may be called
    // before the traffic is compared. The range is not checked: address + n has to stay inside the
    // memory.
    WireBytes Memory(int address, int n)
    {
        return board->WithI2C([&](VexaSim::SimFx2I2C& i) {
            return WireBytes(i.Eeprom().begin() + address, i.Eeprom().begin() + address + n);
        });
    }
    RecordingLog log;
};

WireBytes Counting(int n, int start)
{
    WireBytes bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
    return bytes;
}

// A page write as the EEPROM device sends it: the poll form, the big-endian address, the data.
WireCommand PageWrite(int address, const WireBytes& data)
{
    // 0xA2 is the device address 0x51 shifted left by one with the write bit clear. Address 256
    // goes out as 0x01, 0x00.
    WireBytes payload = {0xA2, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    payload.insert(payload.end(), data.begin(), data.end());
    return {4, 0xFF, 0xA2, 0xFFFF, 1, 0, payload, 60000};
}

} // namespace

TEST_F(EEPDeviceTest, AWriteGoesInPagesEachWithItsAddress)
{
    Fx2Devices d(Device());
    EEPDevice eeprom(&d.i2c);
    const WireBytes data = Counting(40, 100);
    ASSERT_TRUE(eeprom.WriteBytes(10, 40, data.data(), true));
    // Pages end at multiples of 16, so 40 bytes from address 10 split into 6 (10-15), 16 (16-31),
    // 16 (32-47) and 2 (48-49).
    EXPECT_EQ(Describe(Commands()),
              Describe(std::vector<WireCommand>{
                  PageWrite(10, WireBytes(data.begin(), data.begin() + 6)),
                  PageWrite(16, WireBytes(data.begin() + 6, data.begin() + 22)),
                  PageWrite(32, WireBytes(data.begin() + 22, data.begin() + 38)),
                  PageWrite(48, WireBytes(data.begin() + 38, data.end())),
              }));
    EXPECT_EQ(Memory(10, 40), data);

    ClearTraffic();
    const unsigned char one = 0x5C;
    ASSERT_TRUE(eeprom.WriteBytes(256, 1, &one, false));
    EXPECT_EQ(Describe(Commands()), Describe(std::vector<WireCommand>{PageWrite(256, {0x5C})}));
    EXPECT_EQ(Memory(256, 1), WireBytes{0x5C});
}

TEST_F(EEPDeviceTest, AReadSetsTheAddressThenReads)
{
    Fx2Devices d(Device());
    EEPDevice eeprom(&d.i2c);
    // The low byte of a * 7 repeats every 256 addresses; a / 256 breaks the repetition. Address
    // 0x123 holds 246 and 0x23 holds 245, so a read that lost the high address byte would show.
    board->WithI2C([](VexaSim::SimFx2I2C& i) {
        for (int a = 0; a < VexaSim::SimFx2I2C::EepromSize; ++a)
            i.Eeprom()[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 7 + a / 256);
    });
    WireBytes buffer(5, 0);
    ASSERT_TRUE(eeprom.ReadBytes(0x123, 5, buffer.data(), 300));
    EXPECT_EQ(buffer, Memory(0x123, 5));
    EXPECT_EQ(Describe(Commands()), Describe(std::vector<WireCommand>{
                                        {4, 0xFF, 0, 0, 1, 0, {0xA2, 0x01, 0x23}, 300},
                                        {4, 0xFF, 0, 0, 1, 5, {0xA3}, 300},
                                    }));

    ClearTraffic();
    // A count of 0 asks for the whole memory, so the buffer must have room for 65536 bytes.
    WireBytes whole(65536, 0);
    ASSERT_TRUE(eeprom.ReadBytes(0, 0, whole.data(), 2000));
    std::vector<VexaSim::SimBridgeCommand> commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].inLength, 65536u);
    EXPECT_EQ(WireBytes(whole.begin(), whole.begin() + 100), Memory(0, 100));
}

TEST_F(EEPDeviceTest, RefusalsSendNothing)
{
    Fx2Devices d(Device());
    EEPDevice eeprom(&d.i2c);
    unsigned char byte = 1;
    EXPECT_FALSE(eeprom.ReadBytes(0, 4, nullptr, 100));
    EXPECT_FALSE(eeprom.WriteBytes(0, 4, nullptr, true));
    // 128 does not fit the seven bits of an I2C address, and the refusal leaves the earlier
    // address in force.
    EXPECT_FALSE(eeprom.SetAddr(128));
    EXPECT_EQ(eeprom.DeviceAddress(), 0x51);
    EXPECT_TRUE(Commands().empty());

    // The device address is the one the bridge sees.
    ASSERT_TRUE(eeprom.SetAddr(0x40));
    board->WithI2C([](VexaSim::SimFx2I2C& i) { i.QueuePortRead({0x77}); });
    ASSERT_TRUE(eeprom.ReadBytes(0x10, 1, &byte, 100));
    EXPECT_EQ(byte, 0x77);
}

TEST_F(EEPDeviceTest, AFailedPageEndsTheWriteAndKeepsEarlierPages)
{
    Fx2Devices d(Device());
    EEPDevice eeprom(&d.i2c);
    // The third access is page 32-47. The 6 + 16 bytes before it stay written, and its own cells
    // still read 0xFF.
    board->WithI2C([](VexaSim::SimFx2I2C& i) { i.NakAccess(3); });
    const WireBytes data = Counting(40, 1);
    EXPECT_FALSE(eeprom.WriteBytes(10, 40, data.data(), true));
    EXPECT_EQ(Commands().size(), 3u);   // the fourth page is not sent
    EXPECT_EQ(Memory(10, 22), WireBytes(data.begin(), data.begin() + 22));
    EXPECT_EQ(Memory(32, 16), WireBytes(16, 0xFF));
}

TEST_F(EEPDeviceTest, AFailedAddressWriteLogsAndReadsNothing)
{
    Fx2Devices d(Device());
    EEPDevice eeprom(&d.i2c);
    board->WithI2C([](VexaSim::SimFx2I2C& i) { i.NakAccess(1); });
    // The 0xEE filling shows whether a failed read touched the caller's buffer.
    WireBytes buffer(4, 0xEE);
    EXPECT_FALSE(eeprom.ReadBytes(0, 4, buffer.data(), 100));
    EXPECT_EQ(buffer, WireBytes(4, 0xEE));
    EXPECT_EQ(Commands().size(), 1u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "EEP Write Failed");
}

TEST(EEPDeviceEmpty, AnswersFalseToEverything)
{
    unsigned char byte = 0;
    EXPECT_FALSE(EEPDeviceEmpty::App.SetAddr(0x51));
    EXPECT_FALSE(EEPDeviceEmpty::App.ReadBytes(0, 1, &byte, 100));
    EXPECT_FALSE(EEPDeviceEmpty::App.WriteBytes(0, 1, &byte, true));
}
