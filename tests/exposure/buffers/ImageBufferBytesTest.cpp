/*
 * Exercises a growable byte buffer that owns one block and tracks the bytes in use separately from
 * the block's capacity. Set changes the bytes in use and allocates when the block is too small,
 * while the start index shifts what Bytes and Pixels return but not GetRawBytes. An allocation
 * probe counts requests and can make them fail, which shows when a block is reused and what
 * remains after a failure. The last tests cover the file name record that comes with a buffer.
 */
#include "exposure/buffers/ImageBufferBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "exposure/buffers/IImageBufferFileInfo.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "exposure/buffers/ImageBufferFileInfo.h"

using namespace VexaCore;

TEST(ImageBufferBytes, ReusesABlockThatIsLargeEnoughAndReplacesOneThatIsNot)
{
    ImageBufferAllocator::Probe probe;
    ImageBufferBytes buffer;

    unsigned char* first = buffer.Set(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer.NmrBytes(), 100);
    EXPECT_EQ(buffer.Capacity(), 100);
    std::memset(first, 0x3C, 100);

    // One call to Set and the state expected after it. The rows share a buffer and so depend on
    // their order: the 100 of the second row fits because the 50 before it did not shrink the
    // capacity.
    struct Row
    {
        const char* name;
        int set;
        bool sameBlock;
        int nmrBytes;
        int capacity;
    };
    // Each row follows the one before on the same buffer.
    const Row rows[] = {
        {"a smaller count keeps the block and its contents", 50, true, 50, 100},
        {"the old size again is still within the block", 100, true, 100, 100},
        {"zero only sets the bytes in use", 0, true, 0, 100},
        {"a negative count acts as zero", -1, true, 0, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(buffer.Set(row.set) == first, row.sameBlock);
        EXPECT_EQ(buffer.NmrBytes(), row.nmrBytes);
        EXPECT_EQ(buffer.Capacity(), row.capacity);
        EXPECT_EQ(buffer.GetRawBytes(), first);
        EXPECT_EQ(first[0], 0x3C);
        // Byte 99 lies beyond the bytes in use in most rows, but within the capacity of 100, so it
        // can be read and must be unchanged.
        EXPECT_EQ(first[99], 0x3C);
    }
    EXPECT_EQ(probe.Allocations(), 1);

    unsigned char* larger = buffer.Set(200);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(buffer.NmrBytes(), 200);
    EXPECT_EQ(buffer.Capacity(), 200);
    EXPECT_EQ(buffer.GetRawBytes(), larger);
    EXPECT_EQ(probe.Allocations(), 2);
    // The whole new block is usable (AddressSanitizer checks the ends).
    std::memset(larger, 0x11, 200);
}

TEST(ImageBufferBytes, AFailedAllocationLeavesTheBufferEmptyAndTheExceptionReachesTheCaller)
{
    ImageBufferAllocator::Probe probe;
    ImageBufferBytes buffer;
    ASSERT_NE(buffer.Set(64), nullptr);
    buffer.SetStartIndex(4);

    probe.FailNext(1);
    EXPECT_THROW(buffer.Set(128), std::bad_alloc);
    // The old block of 64 bytes is gone as well: a failed growth does not fall back to the former
    // contents.
    EXPECT_EQ(buffer.GetRawBytes(), nullptr);
    EXPECT_EQ(buffer.Capacity(), 0);
    EXPECT_EQ(buffer.NmrBytes(), 0);
    // No block: no address, not block + start index.
    EXPECT_EQ(buffer.Bytes(), nullptr);
    EXPECT_EQ(buffer.Pixels(), nullptr);
    EXPECT_EQ(probe.Failures(), 1);

    // The next Set allocates again.
    ASSERT_NE(buffer.Set(128), nullptr);
    EXPECT_EQ(buffer.Capacity(), 128);
    // The probe counts requests, including the one that failed: 64, the failed 128, and the 128
    // that succeeded.
    EXPECT_EQ(probe.Allocations(), 3);
}

TEST(ImageBufferBytes, BytesAndPixelsStartAtTheStartIndexAndAreNullWithoutABlock)
{
    ImageBufferBytes buffer;
    EXPECT_EQ(buffer.Bytes(), nullptr);
    EXPECT_EQ(buffer.Pixels(), nullptr);
    EXPECT_EQ(buffer.GetRawBytes(), nullptr);
    // The start index is kept without a block and applies as soon as Set makes one, so it need not
    // be set again after the allocation.
    buffer.SetStartIndex(6);
    EXPECT_EQ(buffer.Bytes(), nullptr);
    // Set(0) on an empty buffer makes no block either.
    EXPECT_EQ(buffer.Set(0), nullptr);
    EXPECT_EQ(buffer.Bytes(), nullptr);

    unsigned char* block = buffer.Set(16);
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(buffer.StartIndex(), 6);
    EXPECT_EQ(buffer.Bytes(), block + 6);
    EXPECT_EQ(static_cast<const void*>(buffer.Pixels()), static_cast<const void*>(block + 6));
    // Bytes 6 and 7 form the first pixel: 6 + 7 * 256 = 1798.
    EXPECT_EQ(buffer.Pixels()[0], 6 | 7 << 8);   // little-endian 16-bit pixels
}

TEST(ImageBufferBytes, HasFileInfoWithoutANameAndIgnoresTheSharedMemoryCalls)
{
    ImageBufferBytes buffer;
    ASSERT_NE(buffer.Info(), nullptr);
    EXPECT_TRUE(buffer.Info()->HasFileInfo());
    EXPECT_STREQ(buffer.Info()->FileName(), "");

    unsigned char* block = buffer.Set(8);
    std::memset(block, 7, 8);
    const char bytes[4] = {1, 2, 3, 4};
    // For this kind of buffer both calls leave the block, the count and the file name as they
    // were.
    buffer.SetFromBytes(4, bytes);
    buffer.SetFromFile(8, 8, 0, "Global\\CorvanMemoryFile1");
    EXPECT_EQ(buffer.GetRawBytes(), block);
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(buffer.NmrBytes(), 8);
    EXPECT_STREQ(buffer.Info()->FileName(), "");
}

TEST(ImageBufferFileInfo, KeepsAtMost499CharactersOfAName)
{
    ImageBufferFileInfo info(false);
    EXPECT_FALSE(info.HasFileInfo());
    EXPECT_STREQ(info.FileName(), "");
    // Of 600 characters the first 499 are kept. A null name then clears the stored one to an empty
    // string, so FileName still returns a readable string.
    info.SetFileName(std::string(600, 'n').c_str());
    EXPECT_EQ(std::string(info.FileName()), std::string(499, 'n'));
    info.SetFileName(nullptr);
    EXPECT_STREQ(info.FileName(), "");
}
