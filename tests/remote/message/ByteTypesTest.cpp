#include <type_traits>

#include <gtest/gtest.h>

#include "support/message/FrameBytes.h"
#include "support/usb/Fx2Devices.h"

namespace {

using VexaTest::FrameBytes;
using VexaTest::WireBytes;

// The frame helpers and the USB wire helpers live side by side in one test: a remote camera's
// test checks frames and USB bytes together.
TEST(ByteTypesTest, FrameAndWireBytesAreDistinctTypesThatMeetInOneTest)
{
    static_assert(!std::is_same_v<FrameBytes, WireBytes>);
    static_assert(std::is_same_v<FrameBytes::value_type, char>);
    static_assert(std::is_same_v<WireBytes::value_type, unsigned char>);

    const FrameBytes frame = VexaTest::FromHex("23 01 0D 0A");
    const WireBytes wire(frame.begin(), frame.end());
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[0], 0x23);
    EXPECT_EQ(VexaTest::ToHex(frame), "23 01 0D 0A");
}

} // namespace
