/*
 * Tests a decoder that reads values of up to 32 bits from a byte array, lowest bit first, and the
 * static helpers that pack bytes into a word and shift bits out of one. The decoder keeps its
 * position between reads, so each expected value depends on the reads before it. Reading past the
 * end yields zero bits.
 */
#include "core/util/BitDecoder.h"

#include <gtest/gtest.h>

#include "support/common/HeapBlock.h"

using VexaCore::BitDecoder;
using VexaTest::HeapBlock;

namespace {

TEST(BitDecoder, ReadsLeastSignificantBitFirstAndStopsAtTheEnd)
{
    // 0xB4 is 10110100: the low three bits give 4. The next six are its remaining 10110 with the
    // low bit of 0x01 on top, 110110 or 0x36.
    HeapBlock<unsigned char> data{0xB4, 0x01};
    BitDecoder decoder(data.get(), 2);
    EXPECT_EQ(decoder.ReadValue(3), 4u);
    EXPECT_EQ(decoder.ReadValue(6), 0x36u);   // crosses into the second byte
    EXPECT_EQ(decoder.ReadValue(8), 0u);      // only the 7 bits left are read
    EXPECT_EQ(decoder.ReadValue(1), 0u);
    EXPECT_EQ(decoder.ReadValue(32), 0u);
}

TEST(BitDecoder, ReadsAtMost32BitsAtATime)
{
    HeapBlock<unsigned char> data(8, 0xFF);
    BitDecoder decoder(data.get(), 8);
    // The request is cut to 32 bits and consumes only those, so a second full read still finds
    // ones.
    EXPECT_EQ(decoder.ReadValue(40), 0xFFFFFFFFu);
    EXPECT_EQ(decoder.ReadValue(32), 0xFFFFFFFFu);
    EXPECT_EQ(decoder.ReadValue(1), 0u);
}

TEST(BitDecoder, NonPositiveCountsReadNothing)
{
    HeapBlock<unsigned char> data{0x05};
    BitDecoder decoder(data.get(), 1);
    EXPECT_EQ(decoder.ReadValue(0), 0u);
    EXPECT_EQ(decoder.ReadValue(-4), 0u);
    EXPECT_EQ(decoder.ReadValue(3), 5u);   // nothing was consumed before

    BitDecoder copy = decoder;             // a copy reads on from the same place
    HeapBlock<unsigned char> other{0xFF};
    BitDecoder reassigned(other.get(), 1);
    reassigned = decoder;
    EXPECT_EQ(copy.ReadValue(5), 0u);
    // Assignment takes over data and position: the five bits left of 0x05 are 0, where the old
    // 0xFF block would give 31.
    EXPECT_EQ(reassigned.ReadValue(5), 0u);

    BitDecoder negative(data.get(), -1);
    EXPECT_EQ(negative.ReadValue(8), 0u);
    BitDecoder null(nullptr, 4);
    // A null array counts as empty whatever size is given.
    EXPECT_EQ(null.ReadValue(8), 0u);
}

TEST(BitDecoder, CreatePacksFirstByteLowest)
{
    EXPECT_EQ(BitDecoder::Create(0x34, 0x12), 0x1234u);
    EXPECT_EQ(BitDecoder::Create(0x56, 0x34, 0x12), 0x123456u);
    EXPECT_EQ(BitDecoder::Create(0x78, 0x56, 0x34, 0x12), 0x12345678u);
    EXPECT_EQ(BitDecoder::Create(0, 0, 0, 0x80), 0x80000000u);
}

TEST(BitDecoder, GetValueTakesOneToEightBits)
{
    unsigned long word = 0xABCD;
    EXPECT_EQ(BitDecoder::GetValue(&word, 4), 0xDul);
    EXPECT_EQ(word, 0xABCul);
    word = 0xABCD;
    EXPECT_EQ(BitDecoder::GetValue(&word, 8), 0xCDul);
    EXPECT_EQ(word, 0xABul);
    word = 0xABCD;
    EXPECT_EQ(BitDecoder::GetValue(&word, 1), 1ul);
    // 0xABCD shifted right by one; the bit taken out was the lowest.
    EXPECT_EQ(word, 0x55E6ul);
    // A count outside 1 to 8 returns 0 and leaves the word unshifted.
    for (int bits : {0, 9, -1}) {
        word = 0xABCD;
        EXPECT_EQ(BitDecoder::GetValue(&word, bits), 0ul) << bits;
        EXPECT_EQ(word, 0xABCDul) << bits;
    }
    EXPECT_EQ(BitDecoder::GetValue(nullptr, 4), 0ul);
}

} // namespace
