/*
 * Checks byte copy, move, fill, allocation and release on small heap blocks, including the counts
 * and null pointers that must have no effect.
 */
#include "core/util/MemoryHelper.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/common/HeapBlock.h"

using VexaCore::MemoryHelper;
using VexaTest::HeapBlock;

namespace {

TEST(MemoryHelper, CopyMoveAndSet)
{
    HeapBlock<unsigned char> src{1, 2, 3, 4};
    HeapBlock<unsigned char> dst(4, 0);
    MemoryHelper::Copy(dst.get(), src.get(), 4);
    EXPECT_EQ(std::vector<unsigned char>(dst.get(), dst.get() + 4), (std::vector<unsigned char>{1, 2, 3, 4}));

    // Bytes 1, 2, 3 shift up one place within the same block. A plain forward byte loop would
    // smear the first byte and leave 1, 1, 1, 1.
    MemoryHelper::Move(dst.get() + 1, dst.get(), 3);   // overlapping
    EXPECT_EQ(std::vector<unsigned char>(dst.get(), dst.get() + 4), (std::vector<unsigned char>{1, 1, 2, 3}));

    MemoryHelper::Set(dst.get(), 0x1AB, 2);   // the low byte of the value
    EXPECT_EQ(std::vector<unsigned char>(dst.get(), dst.get() + 4),
              (std::vector<unsigned char>{0xAB, 0xAB, 2, 3}));
}

TEST(MemoryHelper, NonPositiveCountsDoNothing)
{
    HeapBlock<unsigned char> block(2, 7);
    // The count is positive here: it is the null source that must make Copy leave the block alone.
    MemoryHelper::Copy(block.get(), nullptr, 2);
    MemoryHelper::Copy(block.get(), block.get() + 1, 0);
    MemoryHelper::Move(block.get(), block.get() + 1, -1);
    MemoryHelper::Set(block.get(), 0, -5);
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(block[1], 7);

    EXPECT_EQ(MemoryHelper::Alloc(0), nullptr);
    EXPECT_EQ(MemoryHelper::Alloc(-1), nullptr);
    void* p = MemoryHelper::Alloc(16);
    // ASSERT rather than EXPECT, because the next call writes through p.
    ASSERT_NE(p, nullptr);
    MemoryHelper::Set(p, 0, 16);
    MemoryHelper::Free(p);
    MemoryHelper::Free(nullptr);
}

} // namespace
