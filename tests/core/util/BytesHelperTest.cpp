/*
 * Tests reading and writing 16-bit and 32-bit integers at an index in a raw byte array. The 16-bit
 * calls take a flag for byte order, where true puts the high byte first; the 32-bit calls have no
 * flag and put the low byte first. Getters accept either an index or a pointer to one, which they
 * advance, and setters return the index just past what they wrote, so calls can be chained through
 * an array.
 */
#include "core/util/BytesHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/common/HeapBlock.h"

using VexaCore::BytesHelper;
using VexaTest::HeapBlock;

namespace {

TEST(BytesHelper, SixteenBitGettersNeverSignExtend)
{
    HeapBlock<unsigned char> data{0xFF, 0xFE};
    // FF FE is 0xFEFF, 65279, with the low byte first and 0xFFFE, 65534, with the high byte first.
    // GetInt16 gives the same positive numbers as GetUInt16.
    EXPECT_EQ(BytesHelper::GetUInt16(data.get(), 0, false), 65279);
    EXPECT_EQ(BytesHelper::GetInt16(data.get(), 0, false), 65279);
    EXPECT_EQ(BytesHelper::GetUInt16(data.get(), 0, true), 65534);
    EXPECT_EQ(BytesHelper::GetInt16(data.get(), 0, true), 65534);
}

TEST(BytesHelper, PointerFormsAdvanceThePosition)
{
    HeapBlock<unsigned char> data{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    int pos = 0;
    // pos moves by the size of each value, 2, 2, 4 and 4, and ends at 12, the length of the data.
    EXPECT_EQ(BytesHelper::GetInt16(data.get(), &pos, false), 0x0201);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(BytesHelper::GetUInt16(data.get(), &pos, true), 0x0304);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(BytesHelper::GetInt32(data.get(), &pos), 0x08070605);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(BytesHelper::GetUInt32(data.get(), &pos), 0x0C0B0A09u);
    EXPECT_EQ(pos, 12);
}

TEST(BytesHelper, SixteenBitSettersWriteTheLowBitsInTheChosenOrder)
{
    HeapBlock<unsigned char> buf(5, 0xAA);
    // 0x12345 does not fit in 16 bits, so only 0x2345 is stored, as 45 23. The result is 3 + 2,
    // and the bytes before index 3 keep their 0xAA.
    EXPECT_EQ(BytesHelper::SetInt16(buf.get(), 3, 0x12345, false), 5);
    EXPECT_EQ(std::vector<unsigned char>(buf.get(), buf.get() + 5),
              (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0x45, 0x23}));
    EXPECT_EQ(BytesHelper::SetInt16(buf.get(), 3, 0x12345, true), 5);
    EXPECT_EQ(buf[3], 0x23);
    EXPECT_EQ(buf[4], 0x45);
    // -1 is stored as FF FF and comes back as 65535, so a caller who needs the sign must restore
    // it.
    EXPECT_EQ(BytesHelper::SetInt16(buf.get(), 0, -1, false), 2);
    EXPECT_EQ(BytesHelper::GetInt16(buf.get(), 0, false), 65535);
    EXPECT_EQ(BytesHelper::SetUInt16(buf.get(), 1, 0xBEEF, true), 3);
    EXPECT_EQ(buf[1], 0xBE);
    EXPECT_EQ(buf[2], 0xEF);
    EXPECT_EQ(BytesHelper::GetUInt16(buf.get(), 1, true), 0xBEEF);
}

TEST(BytesHelper, ThirtyTwoBitValuesAreLittleEndian)
{
    HeapBlock<unsigned char> data{0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(BytesHelper::GetInt32(data.get(), 0), 0x12345678);
    EXPECT_EQ(BytesHelper::GetUInt32(data.get(), 0), 0x12345678u);

    HeapBlock<unsigned char> ones(4, 0xFF);
    // Unlike the 16-bit getter, GetInt32 keeps the sign: the same four bytes are -1 here and
    // 4294967295 unsigned.
    EXPECT_EQ(BytesHelper::GetInt32(ones.get(), 0), -1);
    EXPECT_EQ(BytesHelper::GetUInt32(ones.get(), 0), 4294967295u);

    HeapBlock<unsigned char> buf(6, 0);
    // Fills the last four bytes exactly, and 2 + 4 gives 6; the top byte 0x80 is written last.
    EXPECT_EQ(BytesHelper::SetUInt32(buf.get(), 2, 0x80010203u), 6);
    EXPECT_EQ(std::vector<unsigned char>(buf.get(), buf.get() + 6),
              (std::vector<unsigned char>{0, 0, 0x03, 0x02, 0x01, 0x80}));
    // Only the top bit is set in INT32_MIN, so the round trip shows that the sign bit survives
    // both ways.
    EXPECT_EQ(BytesHelper::SetInt32(buf.get(), 0, INT32_MIN), 4);
    EXPECT_EQ(BytesHelper::GetInt32(buf.get(), 0), INT32_MIN);
}

} // namespace
