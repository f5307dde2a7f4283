/*
 * Checks the table of parallel-bus mode blocks without a device. The first test looks at lengths
 * and contents and gathers the blocks in a set to prove them distinct; the second checks that
 * selecting by type reaches the same blocks as the named getters, and that unknown types and
 * indexes yield null and length 0.
 */
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "device/images/BuiltInImages.h"
#include "device/fx2/ParModes.h"

using namespace VexaCore;

namespace {

// The explicit length keeps zero bytes inside a block, which a plain C string would end at.
std::string Blob(const unsigned char* data, int length)
{
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

} // namespace

TEST(ParModes, ThirteenDistinctBlocksOfTheirShapes)
{
    if (!BuiltInImages::Get(BuiltInImageId::ParModeInit).placeholder)
        GTEST_SKIP() << "real mode blocks are embedded; their contents are the firmware's";
    std::set<std::string> seen;
    int length = -1;

    // The initializers run left to right, so the loop below sees the length written by the third
    // call.
    const unsigned char* named[] = {ParModes::App.GetInitData(&length),
                                    ParModes::App.GetInitQFastData(&length),
                                    ParModes::App.GetInitQSlowData(&length)};
    for (const unsigned char* blob : named) {
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(length, 152);
        seen.insert(Blob(blob, 152));
    }

    std::string firstLong;
    for (int i = 0; i < ParModes::ListCount; ++i) {
        SCOPED_TRACE(i);
        const unsigned char* blob = ParModes::App.GetListData(i, &length);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(length, i < 4 ? 172 : 152);
        if (i < 4) {
            // The four long entries differ only in their first two bytes.
            if (firstLong.empty())
                firstLong = Blob(blob, length);
            EXPECT_EQ(Blob(blob + 2, length - 2), firstLong.substr(2));
        } else {
            // Bytes 144 to 151, the end of a 152-byte block, must be zero in the short list
            // entries.
            const unsigned char zeros[8] = {};
            EXPECT_EQ(std::memcmp(blob + 144, zeros, 8), 0);
        }
        seen.insert(Blob(blob, length));
    }
    // Three named blocks and ten list entries; a duplicate would make the set smaller.
    EXPECT_EQ(seen.size(), 13u);
}

TEST(ParModes, TypesSelectTheNamedBlocksAndUnknownsGiveNone)
{
    int length = -1;
    int expected = 0;
    // Compares pointers, not contents: both ways must lead to the same stored block.
    EXPECT_EQ(ParModes::App.GetInitData(ParModeInitDataType::Init, &length),
              ParModes::App.GetInitData(&expected));
    EXPECT_EQ(ParModes::App.GetInitData(ParModeInitDataType::InitQFast, &length),
              ParModes::App.GetInitQFastData(&expected));
    EXPECT_EQ(ParModes::App.GetInitData(ParModeInitDataType::InitQSlow, &length),
              ParModes::App.GetInitQSlowData(&expected));
    EXPECT_EQ(length, 152);

    EXPECT_EQ(ParModes::App.GetInitData(static_cast<ParModeInitDataType>(3), &length), nullptr);
    EXPECT_EQ(length, 0);
    for (int index : {-1, 10}) {
        // Reset for each index, so that the 0 below must come from this call.
        length = -1;
        EXPECT_EQ(ParModes::App.GetListData(index, &length), nullptr);
        EXPECT_EQ(length, 0);
    }
}
