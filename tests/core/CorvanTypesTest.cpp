#include "core/CorvanTypes.h"

#include <cstddef>

#include <gtest/gtest.h>

#include "support/common/CorvanTypesC.h"

namespace {

// The legacy library is C and the remote service sends the record whole, so C and C++ must lay
// the host types out alike.
TEST(CorvanTypesTest, CAndCppSeeTheSameLayouts)
{
    int c[7] = {};
    VexaTestCorvanLayoutInC(c);
    EXPECT_EQ(c[0], static_cast<int>(sizeof(CORVANPROPERTIES)));
    EXPECT_EQ(c[1], static_cast<int>(offsetof(CORVANPROPERTIES, Flags)));
    EXPECT_EQ(c[2], static_cast<int>(offsetof(CORVANPROPERTIES, Description)));
    EXPECT_EQ(c[3], static_cast<int>(offsetof(CORVANPROPERTIES, Manufacturer)));
    EXPECT_EQ(c[4], 4);
    EXPECT_EQ(c[5], 4);
    EXPECT_EQ(c[6], 4);
}

TEST(CorvanTypesTest, EnumeratorsHaveTheirWireValues)
{
    EXPECT_EQ(CORVAN_COLOUR_MONO, 1);
    EXPECT_EQ(CORVAN_COLOUR_BAYER, 2);
    EXPECT_EQ(CORVAN_CONNECTING, 1);
    EXPECT_EQ(CORVAN_CONNECTED, 2);
    EXPECT_EQ(CORVAN_DISCONNECTED, 4);
    EXPECT_EQ(CORVAN_REMOVED, 5);
    EXPECT_EQ(CORVAN_EFW_FTDI, 1);
    EXPECT_EQ(CORVAN_EFW_HID, 2);
    EXPECT_EQ(CORVAN_TEXT_BUFFER_SIZE, 256);
}

} // namespace
