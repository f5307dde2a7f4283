// The HID and FTDI wheel filters: contained text, ASCII case ignored, bounded by the length.
#include "device/ftdi/FTDIDeviceFilterEFW.h"
#include "device/hid/HIDDeviceFilterEFW.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case
{
    const char* text;
    int length;   // -1: the text's own length, through the one-argument form
    bool hid;
    bool ftdi;
};

TEST(TransportFilterTest, WheelFiltersAllowTheTextsThatContainTheirOwn)
{
    const std::vector<Case> cases = {
        {"HID\\VID_04D8&PID_003F&REV_0002", -1, true, false},
        {"hid\\vid_04d8&pid_003f&rev_0002", -1, true, false},
        {"USB\\VID_04D8&PID_0040", -1, false, false},
        {"Vexa Filter Wheel", -1, false, true},
        {"Vexa Filter Wheel 2", -1, false, true},
        {"vexa filter wheel", -1, false, true},
        {"Vexa Filter", -1, false, false},
        {"", -1, false, false},
        {"Vexa Filter Wheel", 0, false, false},
        {"HID\\VID_04D8&PID_003F&REV_0002", 0, false, false},
        // Cut before the end of the match.
        {"Vexa Filter Wheel", 16, false, false},
        {"HID\\VID_04D8&PID_003F&REV_0002", 20, false, false},
        // A length past the terminator reads no further than the text.
        {"Vexa Filter Wheel", 500, false, true},
    };
    VexaCore::HIDDeviceFilterEFW hid;
    VexaCore::FTDIDeviceFilterEFW ftdi;
    for (const Case& c : cases) {
        std::string text = c.text;
        std::vector<char> exact(text.begin(), text.end());
        exact.push_back('\0');
        if (c.length < 0) {
            EXPECT_EQ(hid.IsAllowed(exact.data()), c.hid) << text;
            EXPECT_EQ(ftdi.IsAllowed(exact.data()), c.ftdi) << text;
        } else {
            EXPECT_EQ(hid.IsAllowed(exact.data(), c.length), c.hid) << text << " / " << c.length;
            EXPECT_EQ(ftdi.IsAllowed(exact.data(), c.length), c.ftdi) << text << " / " << c.length;
        }
    }
    EXPECT_FALSE(hid.IsAllowed(nullptr));
    EXPECT_FALSE(ftdi.IsAllowed(nullptr, 10));
}

} // namespace
