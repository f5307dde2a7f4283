// The system's USB layer on the path a user's program takes: LibUSBStandard with libusb's own
// function table, real libusb, and the simulated FX2 and FX3 devices at the usbfs boundary.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/detect/USBDetectorConsole.h"
#include "device/firmware/FX3DeviceManager.h"
#include "device/firmware/Fx2FirmwareImage.h"
#include "device/firmware/LoadFx2Firmware.h"
#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/FX3DebugSettings.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/ILibUSBDeviceListener.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/LibUSBDeviceManager.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "device/usb/VexaUSBVendorID.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2BootBridge.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimFx3Bridge.h"
#include "sim/usb/SimFx3Camera.h"
#include "support/common/RecordingLog.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/PatternDevice.h"
#include "support/usbfs/UsbfsFixture.h"

using VexaCore::ILibUSBDevice;
using VexaCore::LibUSBDeviceStandard;
using VexaSim::SimBridgeCommand;
using VexaSim::SimUrbRecord;
using Bytes = std::vector<uint8_t>;

namespace {

// The expected strings below print this constant as F0C5, so they have to change together with it.
constexpr uint16_t kMaker = VexaCore::VexaUSBVendorID;

// The base fixture supplies the simulated bus. This class puts libusb on top of it through usb and
// makes devices through the devices helper, which is built on both.
class UsbfsDeviceTest : public VexaTest::UsbfsFixture
{
protected:
    // The base runs first because devices is built from *bus, which has to exist by then.
    void SetUp() override
    {
        UsbfsFixture::SetUp();
        devices.emplace(*bus, usb);
    }
    void TearDown() override
    {
        // Teardown runs in reverse: the devices made through usb go first, then libusb shuts down,
        // then the base fixture takes down what lay beneath them.
        devices.reset();
        usb.Shutdown();
        UsbfsFixture::TearDown();
    }

    // A bridge with its firmware running, opened as the FX2 cameras open it: interface 0 in
    // alternate setting 1.
    LibUSBDeviceStandard* OpenBridge(std::shared_ptr<VexaSim::SimFx2Bridge> bridge)
    {
        // Interface 0 is given the settings 0 and 1. Without the 1 in this list, the switch to
        // alternate setting 1 below would have nothing to select.
        VexaSim::SimUsbLayout layout;
        layout.interfaces = {{0, {0, 1}}};
        bridge->SetLayout(layout);
        busDevice = bus->Plug(bridge);
        LibUSBDeviceStandard* device =
            devices->Make(busDevice, VexaCore::USBDeviceTypeZelk, "Zelk Camera 29");
        // EXPECT is used here because a GoogleTest ASSERT can't return from a function with a
        // result. A failed step ends in nullptr instead, and the callers stop on that with
        // ASSERT_NE.
        EXPECT_NE(device, nullptr);
        if (device == nullptr || !device->Open() || !device->ClaimInterface(0) ||
            !device->SetInterfaceAltSetting(0, 1))
            return nullptr;
        return device;
    }
    // Picks the URBs of one endpoint from the record of busDevice and keeps their order, so front
    // and back mean oldest and newest. The endpoint includes the direction bit: 0x04 is an OUT
    // endpoint, 0x86 an IN endpoint.
    std::vector<SimUrbRecord> UrbsOn(int endpoint) const
    {
        std::vector<SimUrbRecord> urbs;
        for (const SimUrbRecord& urb : bus->Urbs(busDevice))
            if (urb.endpoint == endpoint)
                urbs.push_back(urb);
        return urbs;
    }

    VexaCore::LibUSBStandard usb;   // libusb itself
    // Optional because it can't be built before SetUp() has a bus, and because TearDown() must
    // destroy it ahead of the libusb shutdown.
    std::optional<VexaTest::UsbfsDevices> devices;
    // The bus's handle for the device under test, which UrbsOn() reads. A test that plugs its
    // device itself has to set this before it asks for URBs.
    int busDevice = 0;
};

// Records what the manager offers and reports, and takes every device.
class Listener : public VexaCore::ILibUSBDeviceListener
{
public:
    // The text is made during the call, so "open" or "closed" is the state at the moment of the
    // offer, not at the end of the test.
    bool AddDevice(ILibUSBDevice* device) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%04X:%04X %s type %d %s", device->VID(), device->PID(),
                      device->Name(), static_cast<int>(device->Type()),
                      device->IsOpen() ? "open" : "closed");
        added.push_back(text);
        return true;
    }
    bool RemoveDevice(ILibUSBDevice* device) override
    {
        // Two four-digit IDs and a colon make nine characters, which fit with the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%04X:%04X", device->VID(), device->PID());
        removed.push_back(text);
        return true;
    }

    std::vector<std::string> added;
    std::vector<std::string> removed;
};

}   // namespace

TEST_F(UsbfsDeviceTest, TheModelTableSeesTheBridgeAndTheCameraAndTheManagerOpensThem)
{
    int bridge = bus->Plug(std::make_shared<VexaSim::SimFx2Bridge>(kMaker, 0xDF29));
    bus->Plug(std::make_shared<VexaSim::SimFx3Camera>());
    bus->Plug(std::make_shared<VexaTest::PatternDevice>(0x1234, 0x5678));   // not one of ours

    VexaTest::FakeDetector detector;
    VexaCore::LibUSBDeviceFilterStandard filter;
    VexaCore::LibUSBDeviceListerWindows lister(&detector, &usb, &filter, false);
    // With true the devices arrive already open, as the strings below expect. The blank FX3 test
    // passes false and expects "closed".
    VexaCore::LibUSBDeviceManager manager(&lister, true);
    Listener listener;
    manager.AddListener(&listener, false);
    manager.Cycle(false);
    // Sorting keeps the comparison independent of the order in which the devices are listed.
    std::sort(listener.added.begin(), listener.added.end());
    EXPECT_EQ(listener.added,
              (std::vector<std::string>{"F0C5:DF29 Zelk Camera 29 type 4 open",
                                        "F0C5:DFC1 FX3 Camera C1 type 1 open"}));
    // Three devices are plugged in but two are tracked: 1234:5678 must be neither offered nor
    // counted.
    EXPECT_EQ(manager.NmrTrackedDevices(), 2);

    bus->Unplug(bridge);
    // The detector is a fake, so the test announces the unplug itself before it runs the next
    // cycle.
    detector.Change();
    manager.Cycle(true);
    EXPECT_EQ(listener.removed, std::vector<std::string>{"F0C5:DF29"});
    EXPECT_EQ(manager.NmrTrackedDevices(), 1);
}

TEST_F(UsbfsDeviceTest, TheDetectorCountsArrivalsAndRemovalsFromLibusbsMonitor)
{
    // The log exists before the detector so that the thread's start message can't be missed.
    VexaTest::RecordingLog log;
    // The detector's sleeps become no-ops for this test. SetSleeper hands back the previous
    // sleeper, which is put back after the detector's scope has closed.
    auto sleeper = VexaCore::USBDetectorConsole::SetSleeper([](int) {});
    {
        VexaCore::USBDetectorConsole detector(&usb, true);
        ASSERT_TRUE(log.WaitFor("USB Thread - New", 10000));   // registered with libusb
        // Later counts are measured from this value, taken once registration is done, so the test
        // doesn't depend on the counter starting at zero.
        const int start = detector.ChangeCount();
        // Waits in steps of 100 ms for up to ten seconds. The loop ends at the target or beyond
        // it, but the result demands equality, so an arrival counted twice fails if it is seen by
        // then.
        auto reached = [&](int target) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (detector.ChangeCount() < target && std::chrono::steady_clock::now() < deadline)
                detector.WaitForDeviceChanged(100);
            return detector.ChangeCount() == target;
        };
        int device = bus->Plug(std::make_shared<VexaSim::SimFx3Camera>());
        EXPECT_TRUE(reached(start + 1));
        // The unplug waits until the arrival has been counted, so the two events are checked one
        // at a time.
        bus->Unplug(device);
        EXPECT_TRUE(reached(start + 2));
        EXPECT_TRUE(log.Contains("VID_F0C5&PID_DFC1"));
        detector.Shutdown();
    }
    VexaCore::USBDetectorConsole::SetSleeper(sleeper);
}

TEST_F(UsbfsDeviceTest, TheBridgeCommandHeaderGoesOutByteForByte)
{
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(kMaker, 0xDF29);
    LibUSBDeviceStandard* device = OpenBridge(bridge);
    ASSERT_NE(device, nullptr);
    // The reply flag and inLength vary independently: the first row wants a reply without data,
    // the third wants five bytes without the flag.
    struct Row
    {
        uint8_t command;
        bool reply;
        uint8_t subCode;
        uint16_t value;
        uint16_t value2;
        Bytes out;
        uint32_t inLength;
        Bytes header;   // byte 1, the sequence number, is checked apart
    };
    // 300 bytes make the length field need a second byte: 300 is 0x012C and goes out as 2C 01 00
    // 00. The content wraps to zero at index 256.
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i);
    // Header layout, low byte first: command, sequence, FF or 00 for the reply flag, sub-code,
    // value and value2 in two bytes each, then inLength and the size of the outgoing data in four
    // bytes each. In the last row 0xABCD becomes CD AB and 0x203 becomes 03 02 00 00.
    const std::vector<Row> rows = {
        {0x04,
         true,
         0x00,
         0x0000,
         0x0001,
         {0x80, 0x56, 0x79, 0x6D, 0x12, 0x34},
         0,
         {0x04, 0, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00,
          0x00}},
        {0x09,
         false,
         0x00,
         0x0012,
         0x3456,
         {},
         0,
         {0x09, 0, 0x00, 0x00, 0x12, 0x00, 0x56, 0x34, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        {0x03,
         false,
         0xA2,
         0xFFFF,
         0x0001,
         {},
         5,
         {0x03, 0, 0x00, 0xA2, 0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        {0x06,
         true,
         0x07,
         0xABCD,
         0x8000,
         big,
         0x00000203,
         {0x06, 0, 0xFF, 0x07, 0xCD, 0xAB, 0x00, 0x80, 0x03, 0x02, 0x00, 0x00, 0x2C, 0x01, 0x00,
          0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.command));
        // Both records are emptied for each row, since the counts below are meant for a single
        // command.
        bridge->ClearCommands();
        bus->ClearUrbs();
        // Read before the transfer, because the header is expected to carry the value the counter
        // had then. One byte holds its low eight bits, so 0x1FF would appear as 0xFF.
        uint32_t sequence = VexaCore::BridgeSequenceCounter::App().Value();
        // The extra byte keeps the vector from being empty when inLength is 0, as data() of an
        // empty vector may be null.
        std::vector<unsigned char> in(row.inLength + 1u);
        ASSERT_TRUE(device->BulkTransfer(row.command, row.reply, row.subCode, row.value, row.value2,
                                         row.out.data(), in.data(),
                                         static_cast<uint32_t>(row.out.size()), row.inLength, 500));
        std::vector<SimBridgeCommand> commands = bridge->Commands();
        ASSERT_EQ(commands.size(), 1u);
        Bytes raw = commands[0].raw;
        ASSERT_EQ(raw.size(), 16 + row.out.size());
        EXPECT_EQ(raw[1], static_cast<uint8_t>(sequence));
        // The sequence byte is cleared after its own check so that the sixteen header bytes can be
        // compared with the table in one go.
        raw[1] = 0;
        EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 16), row.header);
        EXPECT_EQ(Bytes(raw.begin() + 16, raw.end()), row.out);
        // One URB out with the whole command; a reply, when there is one, read in one URB of
        // its full size, the answer between its marker and its trailer.
        std::vector<SimUrbRecord> writes = UrbsOn(0x04);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].length, static_cast<int>(16 + row.out.size()));
        std::vector<SimUrbRecord> reads = UrbsOn(0x86);
        // Either condition causes a read. The first row reads although it wants no data; the
        // second meets neither and must leave the IN endpoint untouched.
        const bool replies = row.reply || row.inLength > 0;
        ASSERT_EQ(reads.size(), replies ? 1u : 0u);
        if (replies) {
            // Marker and trailer add four bytes together: 0 wanted bytes give a read of 4, 5 give
            // 9, and 0x203 (515) give 519.
            EXPECT_EQ(reads[0].length, static_cast<int>(row.inLength + 4));
        }
        // The simulated answer counts up from 0x10 and wraps, so index 240 holds 0x00 again. Any
        // marker byte left in the data would shift this sequence.
        for (uint32_t i = 0; i < row.inLength; ++i)
            ASSERT_EQ(in[i], static_cast<uint8_t>(0x10 + i)) << i;
    }
}

TEST_F(UsbfsDeviceTest, ABridgeReplyThatStallsComesShortOrNeverComes)
{
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(kMaker, 0xDF29);
    LibUSBDeviceStandard* device = OpenBridge(bridge);
    ASSERT_NE(device, nullptr);
    // Created after the bridge is open, so the exact comparison of log lines below covers the
    // failing command alone.
    VexaTest::RecordingLog log;
    Bytes in(5);

    // A stalled reply fails the command.
    bridge->FailReplyAfter(0, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data(), 0, 5, 100));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"VexaDeviceLibUSBBase::BulkRead Failed!"});
    // Exactly one read: a stalled reply must not be tried again.
    ASSERT_EQ(UrbsOn(0x86).size(), 1u);
    EXPECT_EQ(UrbsOn(0x86).back().status, -EPIPE);

    // A reply in short pieces is read until it is whole.
    log.Clear();
    bus->ClearUrbs();
    bridge->SetReplyChunk(3);
    ASSERT_TRUE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data(), 0, 5, 100));
    EXPECT_EQ(in, (Bytes{0x10, 0x11, 0x12, 0x13, 0x14}));
    std::vector<SimUrbRecord> reads = UrbsOn(0x86);
    // The reply is 5 + 4 = 9 bytes and comes in threes, so the reads ask for what is still
    // missing: 9, then 6, then 3.
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].length, 9);
    EXPECT_EQ(reads[0].actual, 3);
    EXPECT_EQ(reads[1].length, 6);
    EXPECT_EQ(reads[2].length, 3);
    bridge->SetReplyChunk(0);

    // A reply that stops after seven bytes runs into the time limit: the read fails and reports
    // the bytes that came.
    unsigned char header[16] = {0x02, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    // The command is written by hand so that BulkRead can be called directly and its byte count
    // seen. The 5 in header byte 8 is the wanted length, hence the nine-byte reply.
    ASSERT_TRUE(device->BulkWrite(0x04, header, 16, 100));
    bridge->FailReplyAfter(7, LIBUSB_ERROR_TIMEOUT);
    Bytes reply(9);
    // Starting from -1 shows that BulkRead sets the count even when it fails.
    int moved = -1;
    EXPECT_FALSE(device->BulkRead(0x86, reply.data(), 9, moved, 20));
    EXPECT_EQ(moved, 7);
    ASSERT_FALSE(UrbsOn(0x86).empty());
    EXPECT_EQ(UrbsOn(0x86).back().status, -ENOENT);   // libusb discarded it at its time-out

    // No reply at all: the read waits out its time limit.
    moved = -1;
    EXPECT_FALSE(device->BulkRead(0x86, reply.data(), 9, moved, 20));
    EXPECT_EQ(moved, 0);
    // A timed-out read must not leave its URB pending on the bus.
    EXPECT_EQ(bus->NmrInFlight(), 0);
}

TEST_F(UsbfsDeviceTest, TheFx2FirmwareIsWrittenWhileThe8051IsHeld)
{
    auto bridge = std::make_shared<VexaSim::SimFx2BootBridge>(kMaker, 0xDF29);
    // Plugged directly instead of through OpenBridge(), which claims the interface at once; here
    // that waits until the firmware has been loaded.
    busDevice = bus->Plug(bridge);
    LibUSBDeviceStandard* device = devices->Make(busDevice, VexaCore::USBDeviceTypeZelk);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Open());
    bridge->RequireImage(VexaCore::Fx2FirmwareImage::App().data);

    ASSERT_TRUE(VexaCore::LoadFx2Firmware(device));
    const VexaCore::Fx2FirmwareImage& image = VexaCore::Fx2FirmwareImage::App();
    std::vector<uint8_t> ram = bridge->Ram();
    EXPECT_TRUE(std::equal(image.data.begin(), image.data.end(), ram.begin()));
    // As many writes as blocks, so together with the memory comparison no block was skipped or
    // sent twice.
    EXPECT_EQ(bridge->RamWrites().size(), image.blocks);
    EXPECT_EQ(bridge->Holds(), 1);
    EXPECT_EQ(bridge->Starts(), 1);
    // Every block was one control URB: setup packet and 128 bytes, or the one CPU byte.
    std::vector<SimUrbRecord> urbs = bus->Urbs(busDevice);
    // The two extra URBs are the CPU writes, one to hold the 8051 and one to start it.
    ASSERT_EQ(urbs.size(), image.blocks + 2);
    for (const SimUrbRecord& urb : urbs) {
        EXPECT_EQ(urb.type, USBDEVFS_URB_TYPE_CONTROL);
        EXPECT_EQ(urb.status, 0);
    }
    // A control URB's length counts the eight setup bytes. The first URB carries one byte and the
    // second a block of 128, so the hold comes before the first block.
    EXPECT_EQ(urbs.front().length, 8 + 1);
    EXPECT_EQ(urbs[1].length, 8 + 128);

    // The bridge runs the firmware and answers a command.
    ASSERT_TRUE(device->ClaimInterface(0));
    unsigned char answer[2] = {};
    EXPECT_TRUE(device->BulkTransfer(3, true, 0, 0, 0, nullptr, answer, 0, 2, 100));
}

TEST_F(UsbfsDeviceTest, ABlankFx3IsBootedLeavesAndIsListedAgainRunningItsFirmware)
{
    struct Case
    {
        const char* what;
        uint16_t vendorID;
        uint16_t productID;
        bool cypressExamples;
    };
    // The first case runs with the example setting off, the second with it on. The setting is a
    // static shared by the process, so it is stored anew for each case and cleared after the loop.
    const Case cases[] = {
        {"the maker's blank camera", kMaker, 0xDFC0, false},
        {"the chip's boot loader identity", VexaSim::SimFx3Bridge::BootLoaderVendorID,
         VexaSim::SimFx3Bridge::BootLoaderProductID, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VexaCore::FX3DebugSettings::AllowCypressExamples.store(c.cypressExamples);
        auto bridge = std::make_shared<VexaSim::SimFx3Bridge>(c.vendorID, c.productID, false);
        // After the jump the device stays off the bus until Return() is called, which lets the
        // test check the gap in between.
        bridge->ReturnOnRelease();
        int device = bus->Plug(bridge);
        // Noted before the boot, to show later that the device came back at a higher address.
        const int address = bus->Address(device);

        VexaTest::FakeDetector detector;
        VexaCore::LibUSBDeviceFilterStandard filter;
        VexaCore::LibUSBDeviceListerWindows lister(&detector, &usb, &filter, false);
        VexaCore::LibUSBDeviceManager manager(&lister, false);
        Listener listener;
        manager.AddListener(&listener, false);
        VexaCore::Platform::ScopedSleepRecorder sleeps;

        // The listing that finds it boots it: the image goes out over endpoint 0, the jump
        // makes it leave, and nothing is offered.
        manager.Cycle(true);
        EXPECT_TRUE(listener.added.empty());
        EXPECT_EQ(bridge->Jumps().size(), 1u);
        EXPECT_GT(bridge->BytesLoaded(), 0u);
        EXPECT_EQ(lister.Fx3Manager().NmrFirmwareUploadSuccess(), 1);
        EXPECT_FALSE(bus->IsAttached(device));

        // Back as a new device at a new address under the maker's identity, running its
        // firmware: offered once.
        bridge->Return();
        ASSERT_TRUE(bus->IsAttached(device));
        EXPECT_GT(bus->Address(device), address);
        detector.Change();
        manager.Cycle(true);
        // Both cases end with the same identity, including the one that began under the boot
        // loader's. The comparison with a one-element list also rules out a second offer.
        EXPECT_EQ(listener.added,
                  std::vector<std::string>{"F0C5:DFC0 Blank FX3 Camera type 1 closed"});
        EXPECT_TRUE(bridge->FirmwareRunning());
        // Still one attempt after the second listing: a device that runs its firmware must not be
        // loaded again, or it would leave the bus once more.
        EXPECT_EQ(lister.Fx3Manager().NmrFirmwareUploadAttempts(), 1);
        bus->Unplug(device);
    }
    VexaCore::FX3DebugSettings::AllowCypressExamples.store(false);
}
