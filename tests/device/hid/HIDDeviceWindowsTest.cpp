// HIDDeviceWindows and HIDDeviceFTDI over the simulated layers.
#include "device/hid/HIDDeviceWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/hid/HIDDeviceFTDI.h"
#include "sim/ftdi/SimSerialWheel.h"
#include "sim/hid/SimHidWheel.h"
#include "support/transport/SimTransportFixture.h"

using VexaCore::HIDDeviceFTDI;
using VexaCore::HIDDeviceWindows;
using VexaSim::SimHidWheel;

namespace {

class HIDDeviceWindowsTest : public VexaTest::SimTransportFixture
{
protected:
    int PlugWheel()
    {
        wheel = std::make_shared<SimHidWheel>(12345);
        return hid.Plug(wheel);
    }

    // The 65-byte request the tests send: byte 0 stays 0 and the content starts at byte 1.
    std::vector<unsigned char> Status() const
    {
        std::vector<unsigned char> report(65, 0);
        report[1] = 0x37;
        return report;
    }

    std::shared_ptr<SimHidWheel> wheel;
};

// Follows one device through its life: Open takes two handles, a repeated Open takes none, whole
// reports pass in both directions, and Close gives both handles back.
TEST_F(HIDDeviceWindowsTest, OpensTwiceExchangesWholeReportsAndClosesBoth)
{
    int id = PlugWheel();
    HIDDeviceWindows device("Vexa Filter Wheel", "12345", hid.PathOf(id).c_str());
    EXPECT_FALSE(device.IsOpen());
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(device.Open());   // already open: no new handles
    EXPECT_EQ(hid.NmrOpenHandles(), 2);
    EXPECT_EQ(hid.OpenCount(id), 2);

    auto request = Status();
    ASSERT_TRUE(device.WriteBytes(request.data(), 65));
    unsigned char reply[65] = {};
    ASSERT_TRUE(device.ReadBytes(reply, 65));
    EXPECT_EQ(reply[1], 0x37);
    EXPECT_EQ(reply[6], 5);
    // The serial lies in four bytes, lowest first: 12345 is 0x3039, so bytes 26 to 29 hold 39 30
    // 00 00.
    EXPECT_EQ(reply[26] | reply[27] << 8 | reply[28] << 16 | reply[29] << 24, 12345);

    // A read of more than the report delivers is short, so false.
    ASSERT_TRUE(device.WriteBytes(request.data(), 65));
    unsigned char more[80] = {};
    EXPECT_FALSE(device.ReadBytes(more, 80));
    // Nothing queued: the read times out.
    EXPECT_FALSE(device.ReadBytes(reply, 65));

    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(hid.NmrOpenHandles(), 0);
}

// Open needs two handles. When the first open fails nothing was opened; when the second fails, the
// one already open must be closed again.
TEST_F(HIDDeviceWindowsTest, AHalfDoneOpenIsUndone)
{
    int id = PlugWheel();
    HIDDeviceWindows device("n", "s", hid.PathOf(id).c_str());
    struct Row
    {
        int skip;   // opens that succeed before the failure
        int opened;   // opens the device saw
    };
    for (Row row : {Row{0, 0}, Row{1, 1}}) {
        // OpenCount runs on over the rows and is not lowered by a close, so only the difference
        // belongs to this attempt.
        int before = hid.OpenCount(id);
        hid.FailOpens(id, 1, row.skip);
        EXPECT_FALSE(device.Open()) << row.skip;
        EXPECT_FALSE(device.IsOpen());
        EXPECT_EQ(hid.OpenCount(id) - before, row.opened);
        EXPECT_EQ(hid.NmrOpenHandles(), 0) << "a handle of the failed open stayed open";
    }
    HIDDeviceWindows missing("n", "s", "/dev/hidraw-missing");
    EXPECT_FALSE(missing.Open());
    // The failed attempts must leave the object fit for a normal Open.
    ASSERT_TRUE(device.Open());
    device.Close();
    EXPECT_EQ(hid.NmrOpenHandles(), 0);
}

// Covers a device before Open, empty and null arguments while it is open, and a device after
// Shutdown. The unchanged call counter shows that the refusal comes from the device and not from
// the layer.
TEST_F(HIDDeviceWindowsTest, ClosedOrEmptyIoMakesNoPlatformCall)
{
    int id = PlugWheel();
    HIDDeviceWindows device("n", "s", hid.PathOf(id).c_str());
    auto request = Status();
    unsigned char reply[65] = {};
    int calls = hid.IoCalls();
    EXPECT_FALSE(device.WriteBytes(request.data(), 65));
    EXPECT_FALSE(device.ReadBytes(reply, 65));
    ASSERT_TRUE(device.Open());
    EXPECT_FALSE(device.WriteBytes(request.data(), 0));
    EXPECT_FALSE(device.WriteBytes(nullptr, 65));
    EXPECT_FALSE(device.ReadBytes(reply, -1));
    EXPECT_FALSE(device.ReadBytes(nullptr, 65));
    EXPECT_EQ(hid.IoCalls(), calls);
    device.Shutdown();
    EXPECT_FALSE(device.WriteBytes(request.data(), 65));
    EXPECT_EQ(hid.IoCalls(), calls);
}

// Just one write is made to fail. The next one succeeds on the same handles and brings a reply, so
// a failure does not close the device.
TEST_F(HIDDeviceWindowsTest, AShortWriteOrAFailedWriteIsFalse)
{
    int id = PlugWheel();
    HIDDeviceWindows device("n", "s", hid.PathOf(id).c_str());
    ASSERT_TRUE(device.Open());
    hid.FailWrites(id, 1);
    auto request = Status();
    EXPECT_FALSE(device.WriteBytes(request.data(), 65));
    EXPECT_TRUE(device.WriteBytes(request.data(), 65));
    unsigned char reply[65] = {};
    EXPECT_TRUE(device.ReadBytes(reply, 65));
}

// This constructor takes handles that are already open and becomes their owner. Nothing calls
// Close here; leaving the inner scope destroys the device, and that must release both.
TEST_F(HIDDeviceWindowsTest, TheOpenFormOwnsTheHandlesItWasGiven)
{
    int id = PlugWheel();
    std::string path = hid.PathOf(id);
    VexaCore::Platform::HidHandle write = 0;
    VexaCore::Platform::HidHandle read = 0;
    ASSERT_TRUE(hid.Open(path.c_str(), &write));
    ASSERT_TRUE(hid.Open(path.c_str(), &read));
    {
        HIDDeviceWindows device(path.c_str(), write, read, "Vexa Filter Wheel", "12345");
        EXPECT_TRUE(device.IsOpen());
        auto request = Status();
        EXPECT_TRUE(device.WriteBytes(request.data(), 65));
        EXPECT_STREQ(device.Path(), path.c_str());
    }
    EXPECT_EQ(hid.NmrOpenHandles(), 0);
}

// The stored name keeps 49 characters, yet comparing it with the full 120 must still match, or a
// long-named device would never be recognised again. No device is opened, so the paths need not
// exist.
TEST_F(HIDDeviceWindowsTest, NamesAreCutTo49AndStillMatchTheirDevice)
{
    std::string longName(120, 'N');
    HIDDeviceWindows device(longName.c_str(), "12345", "/dev/hidraw0");
    EXPECT_EQ(std::string(device.DeviceName()), std::string(49, 'N'));
    EXPECT_TRUE(device.IsTheSameAs(longName.c_str(), "12345"));
    EXPECT_FALSE(device.IsTheSameAs(longName.c_str(), "12346"));
    HIDDeviceWindows twin(longName.c_str(), "12345", "/dev/hidraw1");
    // The twin differs only in its path, which shows that name and serial decide the match.
    EXPECT_TRUE(device.IsTheSameAs(&twin));
    EXPECT_FALSE(device.IsTheSameAs(nullptr));
}

// The device is built around an FTDI handle the test has opened, so Open just reports true. The
// open count of 1 at the end confirms that no second open took place.
TEST_F(HIDDeviceWindowsTest, TheFtdiFormMovesWholeCountsAndCloseForgetsTheHandle)
{
    auto wheel = std::make_shared<VexaSim::SimSerialWheel>("FW000123", 7);
    int id = ftdi.Plug(wheel);
    int count = 0;
    ASSERT_EQ(ftdi.ListDevices(&count), 0);
    VexaCore::Platform::FtHandle handle = 0;
    ASSERT_EQ(ftdi.Open(0, &handle), 0);
    HIDDeviceFTDI device(handle, "Vexa Filter Wheel", "FW000123", true);
    EXPECT_TRUE(device.Open());
    const unsigned char positions[4] = {'#', 0x04, 0x00, '#'};
    ASSERT_TRUE(device.WriteBytes(positions, 4));
    unsigned char reply[3] = {};
    ASSERT_TRUE(device.ReadBytes(reply, 3));
    // The 7 given to the simulated wheel comes back in the middle byte of the three-byte reply.
    EXPECT_EQ(reply[1], 7);
    EXPECT_FALSE(device.ReadBytes(reply, 3));   // nothing more buffered
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(ftdi.NmrOpenHandles(), 0);
    // Taken after Close: an unchanged counter means the write was refused without using the old
    // handle.
    int calls = ftdi.IoCalls();
    EXPECT_FALSE(device.WriteBytes(positions, 4));
    EXPECT_EQ(ftdi.IoCalls(), calls);
    EXPECT_EQ(ftdi.OpenCount(id), 1);
}

} // namespace
