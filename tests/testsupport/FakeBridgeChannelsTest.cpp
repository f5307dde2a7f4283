// The fakes of the FX2 bridge's serial channels: SPI, I2C, the SciCam command channel and the
// Brivo register write.
#include <gtest/gtest.h>

#include <vector>

#include "support/common/CallJournal.h"
#include "support/devices/FakeI2CDevice.h"
#include "support/devices/FakeKvDevice.h"
#include "support/devices/FakeSPIDevice.h"
#include "support/devices/FakeSciCamDevice.h"

using namespace VexaTest;

// A reply shorter than the transfer is padded with zeros and the transfer still succeeds, unlike a
// short I2C read.
TEST(FakeSPIDevice, RecordsWhatGoesOutAndFillsWhatComesBack)
{
    CallJournal journal;
    FakeSPIDevice spi(&journal);
    EXPECT_TRUE(spi.Init(true, 3, 1));
    const unsigned char out[] = {0x10, 0x20, 0x30};
    unsigned char in[3] = {9, 9, 9};
    spi.Script().Push("Transfer", FakeAnswer::Reply({0xAA}));
    EXPECT_TRUE(spi.Transfer(out, in, 3));
    // The buffer began as nines, so the two zeros show that the fake wrote past its one scripted
    // byte.
    EXPECT_EQ(std::vector<unsigned char>(in, in + 3), (std::vector<unsigned char>{0xAA, 0, 0}));
    // With no output buffer the journal shows as many zero bytes as the transfer is long, here
    // two.
    EXPECT_TRUE(spi.Transfer(nullptr, in, 2));
    const std::vector<JournalEntry> transfers = journal.Entries("SPI.Transfer");
    EXPECT_EQ(transfers[0].bytes, (WireBytes{0x10, 0x20, 0x30}));
    EXPECT_EQ(transfers[1].bytes, (WireBytes{0, 0}));
    spi.Script().FailNext("Init");
    EXPECT_FALSE(spi.Init(false, 0, 0));
    bool hooked = false;
    // The hook sees the numbers of the call; the first is 1 for this one-byte transfer.
    spi.Script().OnCall("Transfer", [&](FakeCall& call) { hooked = call.ints[0] == 1; });
    spi.Transfer(out, in, 1);
    EXPECT_TRUE(hooked);
}

// An empty queue answers a read with zeros and success, while a queued reply that is too short
// makes the read fail.
TEST(FakeI2CDevice, AnswersReadsFromItsQueueAndRecordsWrites)
{
    CallJournal journal;
    FakeI2CDevice i2c(&journal);
    EXPECT_TRUE(i2c.IsOpen());
    const unsigned char data[] = {1, 2};
    EXPECT_TRUE(i2c.WriteBytes(0x40, 2, data, true, false, 100));
    // The numbers stand in argument order with the bools as 1 and 0; the data pointer is left out
    // of them.
    EXPECT_EQ(journal.Entries("I2C.WriteBytes").back().ints,
              (std::vector<int64_t>{0x40, 2, 1, 0, 100}));
    unsigned char value = 0;
    i2c.Script().Push("ReadByte", FakeAnswer::Reply({0x77}));
    EXPECT_TRUE(i2c.ReadByte(0x51, &value, 50));
    EXPECT_EQ(value, 0x77);
    unsigned char buffer[3] = {};
    // Two bytes are queued for a read of three, so the next call returns false.
    i2c.Script().Push("ReadBytes", FakeAnswer::Reply({1, 2}));
    EXPECT_FALSE(i2c.ReadBytes(0x51, 3, buffer, 50));   // short
    EXPECT_TRUE(i2c.ReadBytes(0x51, 3, buffer, true, 50));   // zeros when the queue is empty
    i2c.Script().FailNext("SetSpeed");
    EXPECT_FALSE(i2c.SetSpeed(1));
    int timeout = 0;
    // The hook is the way to see the value here, as SetTimeout's result is not checked.
    i2c.Script().OnCall("SetTimeout",
                        [&](FakeCall& call) { timeout = static_cast<int>(call.ints[0]); });
    i2c.SetTimeout(300);
    EXPECT_EQ(timeout, 300);
}

// Covers both ways of scripting an answer: bytes for Command, and a plain number for ReadWord.
TEST(FakeSciCamDevice, RecordsFramesAndAnswersFromItsQueue)
{
    CallJournal journal;
    FakeSciCamDevice channel(&journal);
    EXPECT_TRUE(channel.Sync(true));
    const unsigned char payload[] = {0x00, 0x10};
    unsigned char answer[4] = {9, 9, 9, 9};
    channel.Script().Push("Command", FakeAnswer::Reply({0x12, 0x34}));
    EXPECT_TRUE(channel.Command(0x21, payload, 2, answer, 4));
    // Two scripted bytes fill the front of a four-byte answer and zeros replace the remaining
    // nines.
    EXPECT_EQ(std::vector<unsigned char>(answer, answer + 4),
              (std::vector<unsigned char>{0x12, 0x34, 0, 0}));
    // The numbers are the opcode, the payload length and the answer size; the payload itself is
    // kept as the entry's bytes.
    EXPECT_EQ(journal.Entries("SciCam.Command").back().ints, (std::vector<int64_t>{0x21, 2, 4}));
    EXPECT_EQ(journal.Entries("SciCam.Command").back().bytes, (WireBytes{0x00, 0x10}));

    int word = 0;
    // A word read takes its value from the scripted result, with no bytes to assemble.
    channel.Script().Push("ReadWord", FakeAnswer::Result(4321));
    EXPECT_TRUE(channel.ReadWord(0x30, 1, &word));
    EXPECT_EQ(word, 4321);
    EXPECT_TRUE(channel.CommandRead(0x31, answer, 2));
    // The first byte still held 0x12 from the Command above, so a zero proves that an unscripted
    // read writes its buffer.
    EXPECT_EQ(answer[0], 0);
    // The failure count is used up by the next two calls, and the third succeeds again.
    channel.Script().FailNext("Sync", 2);
    EXPECT_FALSE(channel.Sync(false));
    EXPECT_FALSE(channel.Sync(false));
    EXPECT_TRUE(channel.Sync(false));
    int opcode = 0;
    channel.Script().OnCall("SendCommandWord",
                            [&](FakeCall& call) { opcode = static_cast<int>(call.ints[0]); });
    EXPECT_TRUE(channel.SendCommandWord(0x44, 7));
    EXPECT_EQ(opcode, 0x44);
}

TEST(FakeKvDevice, RecordsRegisterWrites)
{
    CallJournal journal;
    FakeKvDevice kv(&journal);
    EXPECT_TRUE(kv.SPIWrite(3, 0xABC));
    kv.Script().FailNext("SPIWrite");
    EXPECT_FALSE(kv.SPIWrite(4, 1));
    // The front entry is the first write, whatever the refused one after it leaves in the journal.
    EXPECT_EQ(journal.Entries("Kv.SPIWrite").front().ints, (std::vector<int64_t>{3, 0xABC}));
    int writes = 0;
    // The hook is set after two writes have been made, so it counts the last one alone.
    kv.Script().OnCall("SPIWrite", [&](FakeCall&) { ++writes; });
    kv.SPIWrite(5, 5);
    EXPECT_EQ(writes, 1);
}
