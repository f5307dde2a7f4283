/*
 * Exercises a reader over a block of memory that the caller owns, covering its position, its end
 * flag and its handling of bad arguments. Reads are cut to the bytes left, and positions outside
 * the block are moved to its nearest edge. The end flag isn't the same as standing at the end:
 * ReadBytes and SetPosition update it, ReadByte leaves it alone. An empty reader is the special
 * case, as its flag is set from the start and stays set through Reset.
 */
#include "core/io/VexaRawBytesReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/common/HeapBlock.h"

using VexaCore::VexaRawBytesReader;
using VexaTest::HeapBlock;

namespace {

// The ten bytes A0 ... A9 in a heap block of exactly that size: one stray byte read fails the
// test under AddressSanitizer.
class VexaRawBytesReaderTest : public ::testing::Test
{
protected:
    VexaRawBytesReaderTest() : data_(10)
    {
        // reader_ already holds the block's address when these bytes are filled in; the tests see
        // them because it reads the block itself, not a copy.
        for (int i = 0; i < 10; ++i)
            data_[i] = static_cast<unsigned char>(0xA0 + i);
    }

    // Must stay declared before reader_, whose initializer calls data_.get(): members are built in
    // declaration order.
    HeapBlock<unsigned char> data_;
    VexaRawBytesReader reader_{data_.get(), 10};
};

TEST_F(VexaRawBytesReaderTest, ReadBytesIsCutToTheBytesLeftAndSetsTheFlagAtTheEnd)
{
    HeapBlock<unsigned char> buf(4, 0);
    EXPECT_FALSE(reader_.EndOfFile());
    EXPECT_EQ(reader_.ReadBytes(buf.get(), 4), 4);
    EXPECT_EQ(std::vector<unsigned char>(buf.get(), buf.get() + 4),
              (std::vector<unsigned char>{0xA0, 0xA1, 0xA2, 0xA3}));
    EXPECT_FALSE(reader_.EndOfFile());

    reader_.SetPosition(8);
    // Only 10 - 8 = 2 bytes are left, and buf[2] still holds the 0xA2 of the first read.
    EXPECT_EQ(reader_.ReadBytes(buf.get(), 4), 2);
    EXPECT_EQ(buf[0], 0xA8);
    EXPECT_EQ(buf[1], 0xA9);
    EXPECT_EQ(buf[2], 0xA2);   // untouched
    EXPECT_TRUE(reader_.EndOfFile());
    EXPECT_EQ(reader_.GetPosition(), 10);
    EXPECT_EQ(reader_.ReadBytes(buf.get(), 4), 0);
}

TEST_F(VexaRawBytesReaderTest, SetPositionPastTheEndStopsAtTheEndWithTheFlag)
{
    HeapBlock<unsigned char> buf(4, 0);
    reader_.SetPosition(11);
    // 11 is cut to 10, and the flag records that the request went past the end.
    EXPECT_EQ(reader_.GetPosition(), 10);
    EXPECT_TRUE(reader_.EndOfFile());
    EXPECT_EQ(reader_.ReadBytes(buf.get(), 4), 0);
    EXPECT_TRUE(reader_.EndOfFile());

    // Exactly at the end the flag is clear; ReadByte then answers 0 and stays put.
    reader_.SetPosition(10);
    EXPECT_FALSE(reader_.EndOfFile());
    EXPECT_EQ(reader_.ReadByte(), 0);
    EXPECT_EQ(reader_.ReadByte(), 0);
    EXPECT_EQ(reader_.GetPosition(), 10);
    EXPECT_FALSE(reader_.EndOfFile());   // ReadByte never updates it

    // A negative position becomes 0.
    reader_.SetPosition(-3);
    EXPECT_EQ(reader_.ReadByte(), 0xA0);
    EXPECT_EQ(reader_.ReadByte(), 0xA1);

    reader_.SetPosition(11);
    reader_.Reset();
    // Reset clears the flag here, unlike the Reset of VexaFileReader.
    EXPECT_FALSE(reader_.EndOfFile());
    EXPECT_EQ(reader_.ReadByte(), 0xA0);
}

TEST_F(VexaRawBytesReaderTest, OffsetWritesFurtherIntoTheBufferAndBadArgumentsReadNothing)
{
    HeapBlock<unsigned char> buf(5, 0xEE);
    // The arguments are buffer, offset into it, and count.
    EXPECT_EQ(reader_.ReadBytes(buf.get(), 2, 3), 3);
    EXPECT_EQ(std::vector<unsigned char>(buf.get(), buf.get() + 5),
              (std::vector<unsigned char>{0xEE, 0xEE, 0xA0, 0xA1, 0xA2}));

    EXPECT_EQ(reader_.ReadBytes(buf.get(), 0, -1), 0);
    EXPECT_EQ(reader_.ReadBytes(buf.get(), -1, 2), 0);
    EXPECT_EQ(reader_.ReadBytes(nullptr, 0, 2), 0);
    EXPECT_EQ(reader_.ReadBytes(buf.get(), -5), 0);
    // Still 3 from the good read: the four rejected calls consumed nothing.
    EXPECT_EQ(reader_.GetPosition(), 3);
    EXPECT_EQ(buf[0], 0xEE);
}

TEST_F(VexaRawBytesReaderTest, CopiesShareTheBlockButNotThePosition)
{
    reader_.SetPosition(9);
    VexaRawBytesReader copy = reader_;
    EXPECT_EQ(copy.ReadByte(), 0xA9);
    // The copy moved on to 10 by itself.
    EXPECT_EQ(reader_.GetPosition(), 9);
    EXPECT_EQ(reader_.ReadByte(), 0xA9);
}

TEST(VexaRawBytesReader, EmptyReaderStartsAndStaysAtTheEnd)
{
    HeapBlock<unsigned char> one(1, 0x55);
    HeapBlock<unsigned char> buf(2, 0xEE);
    // A zero length, a null block and a negative length must all behave as empty. The block's real
    // byte 0x55 would give away a read that ignored the length.
    for (VexaRawBytesReader reader : {VexaRawBytesReader(one.get(), 0), VexaRawBytesReader(nullptr, 10),
                                      VexaRawBytesReader(one.get(), -4)}) {
        EXPECT_TRUE(reader.EndOfFile());
        EXPECT_EQ(reader.GetLength(), 0);
        reader.Reset();
        EXPECT_TRUE(reader.EndOfFile());
        EXPECT_EQ(reader.ReadByte(), 0);
        EXPECT_EQ(reader.ReadBytes(buf.get(), 2), 0);
        EXPECT_TRUE(reader.EndOfFile());
        EXPECT_EQ(buf[0], 0xEE);
    }
}

} // namespace
