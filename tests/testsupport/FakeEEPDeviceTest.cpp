/*
 * Checks two EEPROM fakes that hold a memory filled from a seed, so the expected byte at an
 * address can be computed without reading the device. The first wraps addresses at the end of the
 * memory and takes length 0 as all of it. The second refuses transfers that are too long or leave
 * the memory. Both can be told to fail a call through their script.
 */
#include "support/devices/FakeEEPDevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/common/CallJournal.h"
#include "support/devices/FakeEEPDevice2.h"

using namespace VexaTest;

TEST(FakeEEPDevice, ReadsAndWritesTheSeededMemoryWithTheFx2Rules)
{
    CallJournal journal;
    FakeEEPDevice device(&journal, 3);
    EXPECT_TRUE(device.SetAddr(0x51));
    // 128 does not fit a seven-bit address, and the refused call leaves 0x51 in place.
    EXPECT_FALSE(device.SetAddr(128));
    EXPECT_EQ(device.DeviceAddress(), 0x51);

    std::vector<unsigned char> buffer(4);
    EXPECT_TRUE(device.ReadBytes(1000, 4, buffer.data(), 50));
    EXPECT_EQ(buffer, device.Memory().Range(1000, 4));
    EXPECT_EQ(buffer[0], FakeEEPMemory::Seeded(1000, 3));
    // Another seed gives another byte here, so the check above would notice a fake that ignored
    // its seed.
    EXPECT_NE(FakeEEPMemory::Seeded(1000, 3), FakeEEPMemory::Seeded(1000, 4));
    EXPECT_EQ(journal.Entries("EEP.ReadBytes").back().ints, (std::vector<int64_t>{1000, 4, 50}));

    // Length 0 is the whole memory; addresses wrap at its end.
    std::vector<unsigned char> all(FakeEEPMemory::Size);
    EXPECT_TRUE(device.ReadBytes(0, 0, all.data(), 0));
    EXPECT_EQ(all[65535], FakeEEPMemory::Seeded(65535, 3));
    const unsigned char data[] = {0xD0, 0xD1, 0xD2};
    // The three bytes land at 65534, 65535 and, after the wrap, 0.
    EXPECT_TRUE(device.WriteBytes(65534, 3, data, true));
    EXPECT_EQ(device.Memory().At(65535), 0xD1);
    EXPECT_EQ(device.Memory().At(0), 0xD2);
    EXPECT_EQ(journal.Entries("EEP.WriteBytes").back().bytes, (WireBytes{0xD0, 0xD1, 0xD2}));
    // Length 0 has a meaning of its own, but a negative length is refused.
    EXPECT_FALSE(device.ReadBytes(0, -1, buffer.data(), 0));

    // A scripted failure writes nothing; a hook sees the call.
    device.Script().FailNext("WriteBytes");
    const unsigned char zero[] = {0};
    EXPECT_FALSE(device.WriteBytes(10, 1, zero, false));
    EXPECT_EQ(device.Memory().At(10), FakeEEPMemory::Seeded(10, 3));
    int seen = -1;
    device.Script().OnCall("WriteBytes",
                           [&](FakeCall& call) { seen = static_cast<int>(call.ints[0]); });
    // The hook only watches: the write goes through and the zero is stored.
    EXPECT_TRUE(device.WriteBytes(10, 1, zero, false));
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(device.Memory().At(10), 0);
}

TEST(FakeEEPDevice2, RefusesWhatTheFx3EepromRefuses)
{
    CallJournal journal;
    FakeEEPDevice2 device(&journal, 5);
    std::vector<unsigned char> buffer(200);
    const std::vector<unsigned char> data(200, 0xEE);
    struct Row
    {
        const char* name;
        bool write;
        int address;
        int length;
        bool accepted;
    };
    // The rows sit on both sides of each limit: 100 and 101 for reads, 97 and 98 for writes.
    // Address plus length may reach 65536 but not pass it, so 65535 + 1 and 65536 + 0 are accepted
    // and 65535 + 2 is refused.
    const Row rows[] = {
        {"a read of 100", false, 0, 100, true},
        {"a read of 101", false, 0, 101, false},
        {"a write of 97", true, 0, 97, true},
        {"a write of 98", true, 0, 98, false},
        {"a negative length", false, 0, -1, false},
        {"a negative address", false, -1, 4, false},
        {"the last byte", false, 65535, 1, true},
        {"past the end", true, 65535, 2, false},
        {"an empty read at the end", false, 65536, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool ok = row.write ? device.WriteEEPROM(row.address, row.length, data.data())
                                  : device.ReadEEPROM(row.address, row.length, buffer.data());
        EXPECT_EQ(ok, row.accepted);
    }
    // The accepted write of 97 bytes covers addresses 0 to 96. Address 97 would have changed had
    // the refused write of 98 stored anything.
    EXPECT_EQ(device.Memory().At(96), 0xEE);
    EXPECT_EQ(device.Memory().At(97), FakeEEPMemory::Seeded(97, 5));
    // Refused calls are counted too, so the nine rows give six reads and three writes.
    EXPECT_EQ(device.Script().Count("ReadEEPROM") + device.Script().Count("WriteEEPROM"), 9u);

    // The size limits can be lifted; the range check stays.
    device.SetLimits(false);
    EXPECT_TRUE(device.ReadEEPROM(0, 200, buffer.data()));
    // 65500 + 100 is 65600, past the end of the memory, so this fails even with the size limits
    // off.
    EXPECT_FALSE(device.WriteEEPROM(65500, 100, data.data()));
    EXPECT_TRUE(device.CanInteractWithEEPROM());
    device.SetCanInteract(false);
    EXPECT_FALSE(device.CanInteractWithEEPROM());
    // The read is well within the limits, so only the scripted failure can refuse it.
    device.Script().FailNext("ReadEEPROM");
    EXPECT_FALSE(device.ReadEEPROM(0, 4, buffer.data()));
}
