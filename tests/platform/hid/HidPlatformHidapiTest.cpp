// The HID layer over a scripted hidapi, and over the real one.
#include "platform/hid/HidPlatformHidapi.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/transport/ScriptedHidapi.h"

using namespace VexaCore::Platform;
using VexaTest::ScriptedHidapi;

namespace {

// Runs the layer over a scripted function table that offers the wheel and a mouse. The script is
// shared between tests, so SetUp resets it before setting the devices.
class HidPlatformHidapiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedHidapi::Reset();
        script().devices = {{"/dev/hidraw3", 0x04D8, 0x003F, 0x0002, L"Vexa Filter Wheel"},
                            {"/dev/hidraw0", 0x046D, 0xC077, 0x7200, L"Mouse"}};
    }

    static ScriptedHidapi& script() { return ScriptedHidapi::Get(); }

    HidHandle OpenWheel()
    {
        HidHandle handle = kNoHidHandle;
        EXPECT_TRUE(layer.Open("/dev/hidraw3", &handle));
        return handle;
    }

    HidPlatformHidapi layer{ScriptedHidapi::Table()};
};

TEST_F(HidPlatformHidapiTest, ListsWithHardwareIdsInTheRealLayersForm)
{
    std::vector<HidDeviceEntry> entries;
    ASSERT_TRUE(layer.Enumerate(&entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "/dev/hidraw3");
    // Each number becomes four upper-case hex digits with leading zeros, so vendor 0x04D8, product
    // 0x003F and release 0x0002 give this text.
    EXPECT_EQ(entries[0].hardwareId, "HID\\VID_04D8&PID_003F&REV_0002");
    EXPECT_EQ(entries[1].hardwareId, "HID\\VID_046D&PID_C077&REV_7200");
    ASSERT_TRUE(layer.Enumerate(&entries));
    EXPECT_EQ(script().inits, 1) << "hidapi is started once";
}

TEST_F(HidPlatformHidapiTest, ReadsPutTheReportIdInFrontOfHidrawsData)
{
    HidHandle handle = OpenWheel();
    // Pairs one scripted hidapi result with what Read must return: the number of data bytes plus
    // one for the report id, 0 for a time-out, or -1 for an error.
    struct Row
    {
        const char* what;
        ScriptedHidapi::Read read;
        int answer;
    };
    std::vector<unsigned char> full(64, 0x11);
    // Differs from the 0x11 filler, so the check of report[1] notices data that starts at the
    // wrong offset.
    full[0] = 0x37;
    const std::vector<Row> rows = {
        {"64 data bytes", {1, full}, 65},
        {"63 data bytes", {1, std::vector<unsigned char>(63, 0x11)}, 64},
        {"a time-out", {0, {}}, 0},
        {"an error", {-1, {}}, -1},
    };
    for (const Row& row : rows) {
        script().reads.push_back(row.read);
        unsigned char report[65];
        // The 0xEE filling makes sure that the 0 expected in report[0] was written by the layer.
        std::fill(std::begin(report), std::end(report), 0xEE);
        EXPECT_EQ(layer.Read(handle, report, 65, kHidReadTimeoutMs), row.answer) << row.what;
        // Of the 65 bytes in the buffer one is kept for the report id, so hidapi is asked for 64.
        EXPECT_EQ(script().readLengths.back(), 64u) << row.what;
        EXPECT_EQ(script().readTimeouts.back(), 100) << row.what;
        if (row.answer > 0) {
            EXPECT_EQ(report[0], 0) << row.what;
            EXPECT_EQ(report[1], row.read.data[0]) << row.what;
        }
    }
    EXPECT_EQ(layer.Read(handle, nullptr, 65, 100), -1);
    // With length 1 no room for data is left after the id byte, and the null buffer still has to
    // give -1.
    EXPECT_EQ(layer.Read(handle, nullptr, 1, 100), -1);
    layer.Close(handle);
}

TEST_F(HidPlatformHidapiTest, WritesPassUnchangedAndHandlesAreNeverReused)
{
    HidHandle handle = OpenWheel();
    std::vector<unsigned char> report(65, 0);
    report[1] = 0x80;
    report[2] = 3;
    EXPECT_EQ(layer.Write(handle, report.data(), 65), 65);
    ASSERT_EQ(script().writes.size(), 1u);
    // Unlike a read, a write neither adds nor removes a byte: the leading 0 is already the report
    // id, and all 65 bytes go through.
    EXPECT_EQ(script().writes[0], report);

    wchar_t product[64];
    ASSERT_TRUE(layer.ProductString(handle, product, 64));
    EXPECT_EQ(std::wstring(product), L"Vexa Filter Wheel");

    layer.Close(handle);
    EXPECT_EQ(script().closes, 1);
    layer.Close(handle);   // unknown now: ignored
    EXPECT_EQ(script().closes, 1);
    // A closed handle is refused inside the layer; the count of scripted writes stays at 1.
    EXPECT_EQ(layer.Write(handle, report.data(), 65), -1);
    EXPECT_EQ(script().writes.size(), 1u);

    HidHandle next = OpenWheel();
    EXPECT_NE(next, handle);
    HidHandle missing = kNoHidHandle;
    EXPECT_FALSE(layer.Open("/dev/hidraw9", &missing));
    layer.Close(next);
}

// The machine's own hidapi: listing works without devices, and a missing path does not open.
TEST(HidPlatformRealTest, ListsAndFailsToOpenAMissingDeviceCleanly)
{
    HidPlatformHidapi layer;
    std::vector<HidDeviceEntry> entries;
    EXPECT_TRUE(layer.Enumerate(&entries));
    HidHandle handle = kNoHidHandle;
    EXPECT_FALSE(layer.Open("/dev/hidraw-that-is-not-there", &handle));
    // A failed Open leaves no usable handle value behind.
    EXPECT_EQ(handle, kNoHidHandle);
}

} // namespace
