/*
 * Tests a byte buffer of fixed capacity that either owns its block or borrows one from the caller.
 * Reads and writes share a single position, so a test writes, calls Reset to return to the start,
 * and reads the same bytes back. Transfers that do not fit are refused as a whole, with the
 * position left where it was. The later tests cover slices and who owns the block after a borrow
 * or a move.
 */
#include "core/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/common/HeapBlock.h"

using VexaCore::ByteBuffer;
using VexaTest::HeapBlock;

namespace {

// Copies n bytes into a vector so that a failed comparison prints the contents; data must hold at
// least n bytes.
std::vector<unsigned char> Bytes(const unsigned char* data, int n)
{
    return std::vector<unsigned char>(data, data + n);
}

TEST(ByteBuffer, OwnedBufferStartsZeroFilled)
{
    ByteBuffer buffer(4);
    EXPECT_EQ(buffer.Capacity(), 4);
    EXPECT_EQ(buffer.NmrBytes(), 4);
    EXPECT_EQ(Bytes(buffer.RawArray(), 4), (std::vector<unsigned char>{0, 0, 0, 0}));

    ByteBuffer empty;
    EXPECT_EQ(empty.Capacity(), 0);
    // At the end GetByte returns 0, just as it does for a stored zero, so only position and
    // capacity tell the two apart.
    EXPECT_EQ(empty.GetByte(), 0);
    ByteBuffer negative(-3);
    EXPECT_EQ(negative.Capacity(), 0);
}

TEST(ByteBuffer, SetPutGetAndTheLimitTest)
{
    HeapBlock<unsigned char> in{1, 2, 3, 4};
    ByteBuffer buffer(4);
    EXPECT_TRUE(buffer.Set(in.get(), 0, 4));
    EXPECT_EQ(buffer.Position(), 4);
    buffer.Put(9);   // at the capacity: nothing is written
    EXPECT_EQ(buffer.Position(), 4);
    EXPECT_EQ(buffer.GetByte(), 0);
    EXPECT_EQ(Bytes(buffer.RawArray(), 4), (std::vector<unsigned char>{1, 2, 3, 4}));

    buffer.Reset();
    HeapBlock<unsigned char> out(4, 0xEE);
    EXPECT_TRUE(buffer.Get(out.get(), 0, 4));
    EXPECT_EQ(Bytes(out.get(), 4), (std::vector<unsigned char>{1, 2, 3, 4}));

    // The test counts start as well: 1 + 4 + 0 exceeds 4, although out[1..4] would only need a
    // larger out, not more data.
    buffer.Reset();
    HeapBlock<unsigned char> wide(5, 0xEE);
    EXPECT_FALSE(buffer.Get(wide.get(), 1, 4));
    EXPECT_EQ(buffer.Position(), 0);
    EXPECT_EQ(wide[1], 0xEE);
    // 1 + 3 + 0 is exactly 4, so this passes. The start index offsets the caller's array only: the
    // buffer is read from its own position 0 into wide[1..3].
    EXPECT_TRUE(buffer.Get(wide.get(), 1, 3));
    EXPECT_EQ(Bytes(wide.get(), 5), (std::vector<unsigned char>{0xEE, 1, 2, 3, 0xEE}));
    EXPECT_EQ(buffer.GetByte(), 4);
}

TEST(ByteBuffer, RefusesNegativeOrOverflowingRanges)
{
    HeapBlock<unsigned char> in{1, 2, 3, 4};
    ByteBuffer buffer(4);
    EXPECT_FALSE(buffer.Get(in.get(), 0, -1));
    EXPECT_FALSE(buffer.Set(in.get(), 0, -1));
    EXPECT_FALSE(buffer.Get(in.get(), -1, 2));
    EXPECT_FALSE(buffer.Set(in.get(), -2, 3));
    // Added as 32-bit ints these would wrap to -2 and look small enough to fit, so the limit test
    // must not depend on that sum.
    EXPECT_FALSE(buffer.Set(in.get(), 0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(buffer.Set(nullptr, 0, 2));
    EXPECT_EQ(buffer.Position(), 0);
    EXPECT_EQ(Bytes(buffer.RawArray(), 4), (std::vector<unsigned char>{0, 0, 0, 0}));

    // Two single bytes move the position to 2, which then counts in each of the sums below.
    buffer.Put(7);
    buffer.Put(8);
    EXPECT_FALSE(buffer.Set(in.get(), 0, 3));   // 0 + 3 + 2 > 4
    EXPECT_FALSE(buffer.Set(in.get(), 2, 2));   // 2 + 2 + 2 > 4: start counts as well
    EXPECT_TRUE(buffer.Set(in.get(), 0, 2));
    EXPECT_EQ(Bytes(buffer.RawArray(), 4), (std::vector<unsigned char>{7, 8, 1, 2}));
    EXPECT_EQ(buffer.Position(), 4);
}

TEST(ByteBuffer, SliceIsAnIndependentCopyAndNeverNull)
{
    ByteBuffer buffer(4);
    for (unsigned char b : {10, 11, 12, 13})
        buffer.Put(b);
    // Both indexes are inclusive and absolute, so 1 to 2 is two bytes even though the position is
    // at 4. The caller owns the returned buffer, hence the unique_ptr.
    std::unique_ptr<ByteBuffer> slice(buffer.Slice(1, 2));
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->Capacity(), 2);
    EXPECT_EQ(slice->Position(), 0);
    EXPECT_EQ(Bytes(slice->RawArray(), 2), (std::vector<unsigned char>{11, 12}));
    slice->Put(99);
    EXPECT_EQ(buffer.RawArray()[1], 11);

    std::unique_ptr<ByteBuffer> whole(buffer.Slice(0, 3));
    EXPECT_EQ(Bytes(whole->RawArray(), 4), (std::vector<unsigned char>{10, 11, 12, 13}));

    // A reversed range, a last index equal to the capacity and a negative first index each yield
    // an empty buffer, which the caller still has to delete.
    for (auto [first, last] : {std::pair{2, 1}, std::pair{0, 4}, std::pair{-1, 2}}) {
        std::unique_ptr<ByteBuffer> none(buffer.Slice(first, last));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->Capacity(), 0) << first << ".." << last;
    }
}

TEST(ByteBuffer, BorrowedDataStaysWithItsOwner)
{
    HeapBlock<unsigned char> data{5, 6, 7};
    {
        ByteBuffer borrowed(data.get(), 3);
        EXPECT_EQ(borrowed.RawArray(), data.get());
        EXPECT_EQ(borrowed.GetByte(), 5);
        // GetByte moved the position to 1, so this lands in data[1] of the caller's block.
        borrowed.Put(60);
    }
    // Still ours to read and free (ASan would report a double free or a use after free).
    EXPECT_EQ(data[1], 60);
    EXPECT_EQ(ByteBuffer(nullptr, 4).Capacity(), 0);
}

TEST(ByteBuffer, MovesButDoesNotCopy)
{
    // Checked at compile time: making the buffer copyable, or letting its move constructor throw,
    // breaks the build of this test.
    static_assert(!std::is_copy_constructible_v<ByteBuffer>);
    static_assert(!std::is_copy_assignable_v<ByteBuffer>);
    static_assert(std::is_nothrow_move_constructible_v<ByteBuffer>);

    ByteBuffer first(3);
    first.Put(1);
    ByteBuffer second(std::move(first));
    // A moved-from buffer may still be queried: it reports no capacity and, as checked at the end,
    // a null array. The position travels with the block.
    EXPECT_EQ(first.Capacity(), 0);
    EXPECT_EQ(second.Capacity(), 3);
    EXPECT_EQ(second.Position(), 1);

    ByteBuffer third(2);
    third = std::move(second);   // third's own block is freed, second's taken over
    EXPECT_EQ(third.Capacity(), 3);
    EXPECT_EQ(third.RawArray()[0], 1);
    EXPECT_EQ(second.RawArray(), nullptr);
}

} // namespace
