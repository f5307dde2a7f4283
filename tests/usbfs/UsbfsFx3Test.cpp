// An FX3 camera through the system's FX3 layer, LibUSBStandard with libusb's own function table
// and real libusb, at the usbfs boundary: vendor requests, the EEPROM, image downloads and a
// device that leaves during a read.
#include <linux/usbdevice_fs.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "device/eeprom/EEPDevice2FX3.h"
#include "device/fx3/FX3Device.h"
#include "device/usb/BulkReadLimit.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx3Camera.h"
#include "support/common/Bytes.h"
#include "support/common/OpenDescriptors.h"
#include "support/common/ProcessThreads.h"
#include "support/common/RecordingLog.h"
#include "support/usbfs/UsbfsFixture.h"

using VexaCore::BulkReadLimit;
using VexaSim::SimUrbRecord;
using VexaTest::WireBytes;
using Stream = VexaSim::SimFx3Stream;

namespace {

using namespace std::chrono_literals;

// An upper bound for waiting on another thread; a passing test doesn't use it up.
constexpr auto Generous = 10s;

// Restores the process-wide bulk-read limit.
struct LimitGuard
{
    int saved = BulkReadLimit::Get();
    ~LimitGuard() { BulkReadLimit::Set(saved); }
};

// The i / 251 term shifts the pattern, since i * 13 alone repeats after 256 bytes: byte 0 is 0,
// byte 256 is 1, and the byte at 1 MiB is 0x51. Blocks that were swapped or read twice therefore
// show up.
WireBytes Frame(int bytes)
{
    WireBytes frame(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        frame[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 13 + i / 251) & 0xFF);
    return frame;
}

// A simulated FX3 camera opened through the system's layers; Open() after the bus settings.
class UsbfsFx3Test : public VexaTest::UsbfsFixture
{
protected:
    // Plugs the camera in but doesn't open it, so that a test can still change the bus before
    // libusb looks at the device.
    void SetUp() override
    {
        UsbfsFixture::SetUp();
        camera = std::make_shared<VexaSim::SimFx3Camera>();
        busDevice = bus->Plug(camera);
    }
    void TearDown() override
    {
        Close();
        UsbfsFixture::TearDown();
    }

    void Open()
    {
        devices.emplace(*bus, usb);
        device = devices->Make(busDevice, VexaCore::USBDeviceTypeFX3, "FX3 Camera C1");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->Open());
        ASSERT_TRUE(device->ClaimInterface(0));
        fx3 = std::make_unique<VexaCore::FX3Device>(device);
    }
    // The order follows the dependencies: fx3 uses the device, devices made it, and libusb goes
    // last. It also runs when nothing is open, before the first Open() of the download test and
    // again in TearDown().
    void Close()
    {
        fx3.reset();
        devices.reset();
        usb.Shutdown();
        device = nullptr;
    }

    VexaCore::LibUSBStandard usb;   // libusb itself
    std::shared_ptr<VexaSim::SimFx3Camera> camera;
    int busDevice = 0;
    std::optional<VexaTest::UsbfsDevices> devices;
    // Borrowed from devices, so it is cleared once devices has been reset.
    VexaCore::LibUSBDeviceStandard* device = nullptr;
    std::unique_ptr<VexaCore::FX3Device> fx3;
};

}   // namespace

TEST_F(UsbfsFx3Test, VendorRequestsCarryCommandsAndValues)
{
    Open();
    // The argument travels low byte first: 0x1234 arrives as 34 12. GetValue with the same code
    // must then put the two bytes back together.
    ASSERT_TRUE(fx3->SendCommand(0x45, 0x1234));
    ASSERT_FALSE(camera->Commands().empty());
    EXPECT_EQ(camera->Commands().back().code, 0x45);
    EXPECT_EQ(camera->Commands().back().arguments, (WireBytes{0x34, 0x12}));
    uint16_t stored = 0;
    ASSERT_TRUE(fx3->GetValue(0x45, stored));
    EXPECT_EQ(stored, 0x1234);

    // Eight bytes become four values, low byte first, so 01 02 reads as 0x0201.
    camera->SetValue(0x40, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    uint16_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(fx3->GetValue(0x40, a, b, c, d));
    EXPECT_EQ(std::vector<uint16_t>({a, b, c, d}),
              std::vector<uint16_t>({0x0201, 0x0403, 0x0605, 0x0807}));

    // A request the camera stalls fails; one it answers short fails too.
    camera->FailRequest(0x91, LIBUSB_ERROR_PIPE);
    bool flag = true;
    EXPECT_FALSE(fx3->GetFlag(0x40, flag));
    camera->SetValue(0x12, {0x34});
    // A recognisable start value: a failed read must leave the caller's variable as it was, not
    // half filled by the one byte that came.
    uint16_t value = 0xBEEF;
    EXPECT_FALSE(fx3->GetValue(0x12, value));
    EXPECT_EQ(value, 0xBEEF);

    unsigned char probe[40] = {};
    EXPECT_TRUE(fx3->VendorIn(0x22, probe, 40));
    // All requests of this test must have used endpoint 0, with no bulk traffic among them.
    for (const SimUrbRecord& urb : bus->Urbs(busDevice))
        EXPECT_EQ(urb.type, USBDEVFS_URB_TYPE_CONTROL);
}

TEST_F(UsbfsFx3Test, TheEepromIsReadAndWritten)
{
    Open();
    VexaTest::RecordingLog log;
    VexaCore::EEPDevice2FX3 eeprom(fx3.get());
    WireBytes pattern(VexaCore::EEPDevice2FX3::MaxRead);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>(7 + 3 * i);
    camera->SetEeprom(0x1234, pattern);
    WireBytes read(pattern.size(), 0);
    ASSERT_TRUE(eeprom.ReadEEPROM(0x1234, VexaCore::EEPDevice2FX3::MaxRead, read.data()));
    EXPECT_EQ(read, pattern);

    const WireBytes written = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(eeprom.WriteEEPROM(0x0100, 4, written.data()));
    // The write is checked in the camera's own memory first and then through ReadEEPROM, so an
    // error made alike in both directions can't hide.
    EXPECT_EQ(camera->Eeprom(0x0100, 4), written);
    ASSERT_TRUE(eeprom.ReadEEPROM(0x0100, 4, read.data()));
    // The buffer still holds the longer pattern behind the four bytes just read, so the comparison
    // stops after them.
    EXPECT_EQ(WireBytes(read.begin(), read.begin() + 4), written);
}

TEST_F(UsbfsFx3Test, ADownloadOfSeveralMebibytesArrivesWholeInReadsWithinTheLimit)
{
    struct Row
    {
        const char* name;
        bool scatterGather;
        int limit;
        int urbsPerRead;
    };
    // Both rows use reads of 1 MiB. Without scatter-gather libusb splits each into 16 KiB URBs,
    // 1048576 / 16384 = 64 of them.
    const Row rows[] = {
        {"one URB per read", true, 1 << 20, 1},
        {"16 KiB URBs without scatter-gather", false, 1 << 20, (1 << 20) / 16384},
    };
    constexpr int Pixels = 3 * (1 << 20) / 2;   // 3 MiB
    const WireBytes frame = Frame(2 * Pixels);
    LimitGuard guard;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The device is closed and opened again around the change, because libusb asks for the
        // scatter-gather capability when it opens a device.
        Close();
        bus->SetScatterGather(row.scatterGather);
        Open();
        BulkReadLimit::Set(row.limit);
        camera->Stream().SetFrame(frame);
        camera->Stream().DeliverFrame();
        // Both records are cleared after the set-up, so what is counted below comes from the
        // download alone.
        camera->Stream().ClearRecords();
        bus->ClearUrbs();
        std::vector<uint16_t> pixels(static_cast<size_t>(Pixels), 0);
        int received = 0;
        ASSERT_TRUE(fx3->DownloadPixels(Pixels, pixels.data(), received));
        EXPECT_EQ(received, Pixels);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pixels.data());
        EXPECT_TRUE(WireBytes(bytes, bytes + 2 * Pixels) == frame);

        std::vector<SimUrbRecord> urbs = bus->Urbs(busDevice);
        // 3 MiB at 1 MiB per read are three reads: 3 URBs in the first row, 3 * 64 = 192 in the
        // second.
        EXPECT_EQ(static_cast<int>(urbs.size()), 3 * row.urbsPerRead);
        int total = 0;
        for (const SimUrbRecord& urb : urbs) {
            EXPECT_EQ(urb.endpoint, 0x84);
            EXPECT_EQ(urb.length, row.limit / row.urbsPerRead);
            EXPECT_EQ(urb.status, 0);
            total += urb.actual;
        }
        EXPECT_EQ(total, 2 * Pixels);
        EXPECT_EQ(camera->Stream().MaxRequested(), row.limit / row.urbsPerRead);
    }
}

TEST_F(UsbfsFx3Test, AnUnplugDuringAPendingImageReadEndsItAndLeavesNothingBehind)
{
    // Both counts are taken before Open(), so whatever opening adds has to be gone again at the
    // end.
    const int descriptors = VexaTest::CountOpenDescriptors();
    const int threads = VexaTest::CountThreads();
    Open();
    camera->Stream().SetScript({});   // nothing to send: every read waits
    std::vector<unsigned char> image(65536);
    int moved = -1;
    // BulkRead blocks, so it runs on a thread of its own. image and moved are declared before the
    // future, whose destructor waits for the read, so they outlive it even on an early return.
    auto read = std::async(std::launch::async, [&] {
        return device->BulkRead(0x84, image.data(), 65536, moved, 5000);
    });
    // The unplug must hit a read that is already pending; without this wait it could come before
    // the URB was submitted.
    ASSERT_TRUE(bus->WaitInFlight(busDevice, 0x84, 1));
    bus->Unplug(busDevice);
    ASSERT_EQ(read.wait_for(Generous), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_EQ(moved, 0);
    // The device is gone for every later request too.
    uint16_t value = 0;
    EXPECT_FALSE(fx3->GetValue(0x40, value));

    // Closing comes before the checks, since an open device holds descriptors and libusb may keep
    // a thread for its events.
    Close();
    EXPECT_TRUE(bus->WaitFilesClosed());
    EXPECT_EQ(bus->NmrInFlight(), 0);
    // At most the counts of the start, which may still include a thread (and what it holds) of
    // the previous test on its way out.
    EXPECT_TRUE(VexaTest::DescriptorsSettleAtMost(descriptors))
        << VexaTest::CountOpenDescriptors() << " descriptors, " << descriptors << " at the start";
    EXPECT_TRUE(VexaTest::ThreadsSettleAtMost(threads))
        << VexaTest::CountThreads() << " threads, " << threads << " at the start";
}
