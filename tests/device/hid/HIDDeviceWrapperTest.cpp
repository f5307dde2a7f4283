// The HID wrapper: listing, bounded texts and the serial query, on the simulated layer and on
// the real hidapi layer over a scripted hidapi.
#include "device/hid/HIDDeviceWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/hid/IHIDDevice.h"
#include "platform/hid/HidPlatformHidapi.h"
#include "sim/hid/SimHidWheel.h"
#include "support/common/RecordingLog.h"
#include "support/transport/ScriptedHidapi.h"
#include "support/transport/SimTransportFixture.h"

using VexaCore::HIDDeviceWrapper;
using VexaSim::SimHidWheel;

namespace {

class HIDDeviceWrapperTest : public VexaTest::SimTransportFixture
{
protected:
    // Lists and reads the name and serial of entry 0.
    bool ReadFirst(HIDDeviceWrapper& wrapper)
    {
        // The index passed to the calls below refers to the list built here, so a device plugged
        // later is not found until the next listing.
        wrapper.ReEnumerateDevices();
        if (!wrapper.GetDeviceName(0, hardwareId))
            return false;
        return wrapper.GetProductNameAndSerial(0, name, serial);
    }

    char hardwareId[100] = "";
    char name[100] = "";
    char serial[100] = "";
};

// Reading the serial opens the wheel for a moment, sends one request and closes again. The device
// made afterwards starts closed and opens handles of its own.
TEST_F(HIDDeviceWrapperTest, TheSerialQueryIsOneStatusReportAndClosesBothHandles)
{
    auto wheel = std::make_shared<SimHidWheel>(12345);
    int id = hid.Plug(wheel);
    HIDDeviceWrapper wrapper;   // over the installed simulator
    ASSERT_TRUE(ReadFirst(wrapper));
    EXPECT_STREQ(hardwareId, "HID\\VID_04D8&PID_003F&REV_0002");
    EXPECT_STREQ(name, "Vexa Filter Wheel");
    EXPECT_STREQ(serial, "12345");
    std::vector<unsigned char> expected(65, 0);
    expected[1] = 0x37;
    ASSERT_EQ(wheel->Received().size(), 1u);
    EXPECT_EQ(wheel->Received()[0], expected);
    EXPECT_EQ(hid.NmrOpenHandles(), 0);

    // The caller owns the object that CreateHIDDevice returns.
    std::unique_ptr<VexaCore::IHIDDevice> device(wrapper.CreateHIDDevice(0, name, serial));
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_STREQ(device->SerialNumber(), "12345");
    ASSERT_TRUE(device->Open());
    // Opens add up over the whole test: two for the serial query and two for the device.
    EXPECT_EQ(hid.OpenCount(id), 4);
}

// A wheel that can be opened but gives no usable answer still counts as read: the call returns
// true with the name filled in, and only the serial stays empty.
TEST_F(HIDDeviceWrapperTest, AnUnansweredSerialQueryLeavesTheSerialEmpty)
{
    struct Row
    {
        const char* what;
        void (*fault)(SimHidWheel&, VexaSim::SimHidPlatform&, int);
    };
    const std::vector<Row> rows = {
        {"no reply", [](SimHidWheel& w, VexaSim::SimHidPlatform&, int) { w.SetNoReplyFor(1); }},
        {"63 data bytes",
         [](SimHidWheel& w, VexaSim::SimHidPlatform&, int) { w.SetShortReplyFor(1); }},
        {"a late reply",
         [](SimHidWheel& w, VexaSim::SimHidPlatform&, int) { w.SetLateReplyFor(1); }},
        {"a failed write",
         [](SimHidWheel&, VexaSim::SimHidPlatform& p, int id) { p.FailWrites(id, 1); }},
    };
    for (const Row& row : rows) {
        auto wheel = std::make_shared<SimHidWheel>(777);
        int id = hid.Plug(wheel);
        row.fault(*wheel, hid, id);
        HIDDeviceWrapper wrapper(&hid);
        // Shared by all rows, so it is emptied to keep a text from an earlier row out of the
        // check.
        serial[0] = '\0';
        EXPECT_TRUE(ReadFirst(wrapper)) << row.what;
        EXPECT_STREQ(name, "Vexa Filter Wheel") << row.what;
        EXPECT_STREQ(serial, "") << row.what;
        EXPECT_EQ(hid.NmrOpenHandles(), 0) << row.what;
        // Without this the next row's wheel would not be the only one, and entry 0 could still be
        // the old one.
        hid.Unplug(id);
    }
}

// Unlike an unanswered query, a failed open makes the whole call false. The rows fail the first
// and then the second of the two opens, and in neither case is a request sent.
TEST_F(HIDDeviceWrapperTest, AnOpenThatFailsAnswersFalseAndLeavesNothingOpen)
{
    auto wheel = std::make_shared<SimHidWheel>(1);
    int id = hid.Plug(wheel);
    HIDDeviceWrapper wrapper(&hid);
    for (int skip : {0, 1}) {
        hid.FailOpens(id, 1, skip);
        EXPECT_FALSE(ReadFirst(wrapper)) << skip;
        EXPECT_EQ(hid.NmrOpenHandles(), 0) << skip;
    }
    EXPECT_TRUE(wheel->Received().empty());
}

TEST_F(HIDDeviceWrapperTest, AFailedListingIsLoggedAndAnIndexPastTheEndIsFalse)
{
    hid.Plug(std::make_shared<SimHidWheel>(1));
    HIDDeviceWrapper wrapper(&hid);
    wrapper.ReEnumerateDevices();
    EXPECT_TRUE(wrapper.GetDeviceName(0, hardwareId));
    EXPECT_FALSE(wrapper.GetDeviceName(1, hardwareId));
    EXPECT_FALSE(wrapper.GetDeviceName(-1, hardwareId));

    VexaTest::RecordingLog log;
    hid.SetEnumerateFails(true);
    wrapper.ReEnumerateDevices();
    // Entry 0 was found before the failure, so a failed listing must drop the old entries instead
    // of leaving them in place.
    EXPECT_FALSE(wrapper.GetDeviceName(0, hardwareId));
    EXPECT_TRUE(log.Contains("SetupDiEnumDeviceInterfacesUM failed with 13"));
}

// The two source texts are far longer than their targets: the hardware id has 1021 characters and
// the product name 300. The name is cut twice, to 62 by the wrapper and then to 49 by the device.
TEST_F(HIDDeviceWrapperTest, LongTextsAreCutToTheirBuffers)
{
    auto wheel = std::make_shared<SimHidWheel>(5, 5, std::wstring(300, L'P'));
    wheel->SetHardwareId("HID\\VID_04D8&PID_003F" + std::string(1000, 'x'));
    hid.Plug(wheel);
    HIDDeviceWrapper wrapper(&hid);
    char guardedId[120];
    char guardedName[120];
    // Fills the buffers with a marker, so that a write past the 100 characters the wrapper may use
    // can be seen.
    std::memset(guardedId, '#', sizeof guardedId);
    std::memset(guardedName, '#', sizeof guardedName);
    wrapper.ReEnumerateDevices();
    ASSERT_TRUE(wrapper.GetDeviceName(0, guardedId));
    ASSERT_TRUE(wrapper.GetProductNameAndSerial(0, guardedName, serial));
    EXPECT_EQ(std::string(guardedId).size(), 99u);
    // 99 characters take indexes 0 to 98 and the terminator 99, so index 100 is the first that
    // must be untouched.
    EXPECT_EQ(guardedId[100], '#');
    // The product string buffer holds 63 wide characters with the terminator.
    EXPECT_EQ(std::string(guardedName), std::string(62, 'P'));
    std::unique_ptr<VexaCore::IHIDDevice> device(wrapper.CreateHIDDevice(0, guardedName, serial));
    EXPECT_EQ(std::string(device->DeviceName()), std::string(49, 'P'));
    EXPECT_TRUE(device->IsTheSameAs(guardedName, serial));
}

// The real hidapi layer under the wrapper: hidapi's 64 data bytes land one place later, so the
// serial at data bytes 25-28 is the report's bytes 26-29.
TEST(HIDDeviceWrapperHidapiTest, TheSerialReadsFromHidapisShiftedData)
{
    // The script is shared by all users of the scripted hidapi, so devices, reads and counters
    // from before must go first.
    VexaTest::ScriptedHidapi::Reset();
    auto& script = VexaTest::ScriptedHidapi::Get();
    script.devices.push_back({"/dev/hidraw3", 0x04D8, 0x003F, 0x0002, L"Vexa Filter Wheel"});
    std::vector<unsigned char> data(64, 0);
    data[0] = 0x37;
    const uint32_t serial = 12345;
    // Stores the serial lowest byte first: 12345 is 0x3039, so data[25] is 0x39, data[26] is 0x30
    // and the other two are 0.
    for (int i = 0; i < 4; ++i)
        data[25 + i] = static_cast<unsigned char>(serial >> (8 * i));
    script.reads.push_back({1, data});

    VexaCore::Platform::HidPlatformHidapi layer(VexaTest::ScriptedHidapi::Table());
    HIDDeviceWrapper wrapper(&layer);
    char id[100] = "";
    char name[100] = "";
    char text[100] = "";
    wrapper.ReEnumerateDevices();
    ASSERT_TRUE(wrapper.GetDeviceName(0, id));
    EXPECT_STREQ(id, "HID\\VID_04D8&PID_003F&REV_0002");
    ASSERT_TRUE(wrapper.GetProductNameAndSerial(0, name, text));
    EXPECT_STREQ(name, "Vexa Filter Wheel");
    EXPECT_STREQ(text, "12345");
    ASSERT_EQ(script.writes.size(), 1u);
    EXPECT_EQ(script.writes[0].size(), 65u);
    // The layer asks hidapi for 64 bytes although the wrapper works with 65-byte reports, as the
    // write above shows; the missing first place is what causes the shift.
    EXPECT_EQ(script.readLengths, std::vector<size_t>{64});
    EXPECT_EQ(script.opens, 2);
    EXPECT_EQ(script.closes, 2);
}

} // namespace
