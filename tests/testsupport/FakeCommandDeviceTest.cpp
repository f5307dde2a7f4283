#include "support/devices/FakeCommandDevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/threading/ScopedLock.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"

using namespace VexaTest;

TEST(FakeCommandDevice, RecordsScriptsFailsAndHooksEverySlot)
{
    FakeCameraIO io;
    CallJournal journal(&io);
    FakeCommandDevice device(&journal);

    // Recording: numbers in argument order, raw frames with their bytes, the I/O lock.
    const unsigned char raw[] = {2, 0xAB, 0xCD, 0xEE};
    {
        VexaCore::ScopedLock<FakeCameraIO> hold(io);
        EXPECT_TRUE(device.SendCommandWord(0x31, 0x1234));
    }
    EXPECT_TRUE(device.SendCommandRaw(0x40, raw));
    const std::vector<JournalEntry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Describe(), "Command.SendCommandWord(49, 4660)");
    EXPECT_TRUE(entries[0].ioHeld);
    EXPECT_FALSE(entries[1].ioHeld);
    EXPECT_EQ(entries[1].bytes, (WireBytes{2, 0xAB, 0xCD}));

    // Scripting: a reply per read, defaults of n zeros, short replies answer false.
    unsigned char buffer[4] = {9, 9, 9, 9};
    EXPECT_TRUE(device.SendCommandRead(0x10, buffer, 4, 25));
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 4), (std::vector<unsigned char>(4, 0)));
    device.Reply("SendCommandRead", {1, 2, 3, 4, 5});
    device.Reply("SendCommandRead", {7});
    EXPECT_TRUE(device.SendCommandRead(0x10, buffer, 4, 25));
    EXPECT_EQ(buffer[3], 4);
    EXPECT_FALSE(device.SendCommandRead(0x10, buffer, 4, 25));
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(journal.Entries("SendCommandRead").back().ints, (std::vector<int64_t>{0x10, 4, 25}));

    int word = 0;
    int second = 0;
    device.Reply("SendCommandReadWord", {0x34, 0x12});
    EXPECT_TRUE(device.SendCommandReadWord(0x20, &word, 5));
    EXPECT_EQ(word, 0x1234);
    device.Reply("SendCommandReadTwoWords", {0x01, 0x00});
    device.Reply("SendCommandReadTwoWords", {0x02, 0x01});
    EXPECT_TRUE(device.SendCommandReadTwoWords(0x21, &word, &second, 5));
    EXPECT_EQ(word, 1);
    EXPECT_EQ(second, 0x102);
    EXPECT_EQ(device.Script().Count("SendCommandReadTwoWords"), 1u);

    // A poll takes one reply per try and compares little-endian in a zeroed word.
    device.Reply("SendCommandBytePoll", {0x00, 0x00});
    device.Reply("SendCommandBytePoll", {0x01});
    device.Reply("SendCommandBytePoll", {0xCD, 0xAB});
    EXPECT_TRUE(device.SendCommandBytePoll(0x50, 1, 0xABCD, 5, 2, 10));
    device.Reply("SendCommandBytePoll", {0x00, 0x00});
    device.Reply("SendCommandBytePoll", {0x01, 0x00});
    EXPECT_FALSE(device.SendCommandBytePoll(0x50, 1, 0xABCD, 2, 2, 10));

    int count = -1;
    device.Reply("SendCommandReadUSB", {1, 2, 3});
    EXPECT_TRUE(device.SendCommandReadUSB(0x60, buffer, 4, &count, 0));
    EXPECT_EQ(count, 3);

    // Failure injection: the next k calls of a slot fail, then the script goes on.
    device.Script().FailNext("SendCommand", 2);
    EXPECT_FALSE(device.SendCommand(1));
    EXPECT_FALSE(device.SendCommand(2));
    EXPECT_TRUE(device.SendCommand(3));
    EXPECT_TRUE(device.SendCommandByte(4, 5));

    // A hook runs inside the call on the calling thread and may model the device.
    device.Script().OnCall("SendCommandWordRead", [](FakeCall& call) {
        call.answer.bytes = {static_cast<unsigned char>(call.ints[1]), 0xFF};
    });
    EXPECT_TRUE(device.SendCommandWordRead(0x70, 0x42, buffer, 2, 0));
    EXPECT_EQ(buffer[0], 0x42);
    EXPECT_EQ(buffer[1], 0xFF);
}
