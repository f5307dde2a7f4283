/*
 * Converts names between C strings and the character vectors that carry them: ToBytes fills one
 * vector it keeps, and Decode writes terminated text into a caller's buffer of TextSize
 * characters.
 */
#include "exposure/buffers/ImageBufferMemoryHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/common/HeapBlock.h"

using namespace VexaCore;

TEST(ImageBufferMemoryHelper, ToBytesKeepsTheCharactersWithoutTheTerminatorInOneVector)
{
    std::vector<char>* bytes = ImageBufferMemoryHelper::ToBytes("Global\\CorvanMemoryFile7");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "Global\\CorvanMemoryFile7");
    EXPECT_EQ(bytes->size(), 24u);

    // The next call overwrites the same vector.
    EXPECT_EQ(ImageBufferMemoryHelper::ToBytes("ab"), bytes);
    EXPECT_EQ(bytes->size(), 2u);
    EXPECT_TRUE(ImageBufferMemoryHelper::ToBytes(nullptr)->empty());
    EXPECT_TRUE(ImageBufferMemoryHelper::ToBytes("")->empty());
}

TEST(ImageBufferMemoryHelper, DecodeTakesAtMost99CharactersAndTerminates)
{
    // Expected is the smaller of length and 99, since the last of the 100 places is for the
    // terminator: 100 characters lose one.
    struct Row
    {
        const char* name;
        size_t length;
        size_t expected;
    };
    const Row rows[] = {
        {"a short name", 24, 24},   {"just fits", 99, 99}, {"one too many", 100, 99},
        {"a long vector", 150, 99}, {"empty", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<char> bytes(row.length);
        for (size_t i = 0; i < row.length; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        // Exactly 100 bytes, so that AddressSanitizer sees a write past the text buffer.
        VexaTest::HeapBlock<char> out(ImageBufferMemoryHelper::TextSize, 'x');
        ImageBufferMemoryHelper::Decode(&bytes, out.get());
        // The buffer was filled with x, so a missing terminator would make this text too long.
        EXPECT_EQ(std::string(out.get()), std::string(bytes.begin(), bytes.begin() + row.expected));
    }
}

TEST(ImageBufferMemoryHelper, DecodeOfANullVectorGivesTheEmptyText)
{
    VexaTest::HeapBlock<char> out(ImageBufferMemoryHelper::TextSize, 'x');
    ImageBufferMemoryHelper::Decode(nullptr, out.get());
    EXPECT_STREQ(out.get(), "");
    // A round trip.
    ImageBufferMemoryHelper::Decode(ImageBufferMemoryHelper::ToBytes("name"), out.get());
    EXPECT_STREQ(out.get(), "name");
}
