/*
 * Loads firmware into a simulated FX3 bridge and checks the control requests sent, the bytes that
 * land in its memory, the manager's counters and the log. Device() plugs in a new bridge and opens
 * a device on it; the test then calls AddDevice or HasFX3Firmware and examines the bridge for runs
 * and jumps and the bus for the request trace. After a successful jump the bridge leaves the bus
 * and waits to return, so a pending return is cancelled before another bridge is plugged in and at
 * teardown.
 */
#include "device/firmware/FX3DeviceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/firmware/FX3FirmwareFile.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/VexaUSBVendorID.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx3Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/CyImage.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"
#include "support/usb/SimUsbDevices.h"

using VexaCore::FX3DeviceManager;
using VexaSim::SimCallKind;
using VexaSim::SimFx3Bridge;
using VexaTest::CyImage;

namespace {

class FX3DeviceManagerTest : public VexaTest::SimBusFixture
{
protected:
    void TearDown() override
    {
        // The pending return is withdrawn before Release(), because the bridge was set up to
        // return on release and the bus is about to be taken down.
        if (bridge)
            bridge->CancelReturn();
        devices.Release();
        VexaTest::SimBusFixture::TearDown();
    }

    // An open FX3 device on a new bridge that is running its firmware or not.
    VexaCore::LibUSBDeviceStandard* Device(bool firmwareRunning,
                                           VexaCore::VexaUSBDeviceType type = VexaCore::USBDeviceTypeFX3)
    {
        return Device(devices, firmwareRunning, type);
    }
    // The holder passed as "into" decides how long the device lives; the returned pointer is only
    // borrowed from it. A test that loops over cases can pass a local holder so that each device
    // ends with its case.
    VexaCore::LibUSBDeviceStandard* Device(VexaTest::SimUsbDevices& into, bool firmwareRunning,
                                           VexaCore::VexaUSBDeviceType type)
    {
        // Once the pointer below is replaced, the fixture can no longer reach the old bridge to
        // cancel its return.
        if (bridge)
            bridge->CancelReturn();
        bridge = std::make_shared<SimFx3Bridge>(VexaCore::VexaUSBVendorID, 0xDFC0, firmwareRunning);
        bridge->ReturnOnRelease();
        busDevice = bus.Plug(bridge);
        VexaCore::LibUSBDeviceStandard* device = into.Make(busDevice, type, "Blank FX3 Camera");
        EXPECT_NE(device, nullptr);
        EXPECT_TRUE(device->Open());
        // Opening the device leaves calls in the trace. Dropping them here lets tests count
        // requests from zero.
        bus.ClearTrace();
        return device;
    }

    std::vector<VexaSim::SimCall> Requests(int request)
    {
        return VexaTest::ControlRequests(bus, request);
    }

    // Declaration order matters: devices is built from usb, so usb has to come first, and it is
    // destroyed after devices.
    VexaSim::SimLibUSB usb{bus};
    VexaTest::SimUsbDevices devices{bus, usb};
    std::shared_ptr<SimFx3Bridge> bridge;
    int busDevice = 0;
};

TEST_F(FX3DeviceManagerTest, BootsABlankBridgeWithTheBuiltInImage)
{
    VexaTest::RecordingLog log;
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    auto* device = Device(false);
    FX3DeviceManager manager;
    ASSERT_TRUE(manager.AddDevice(device));
    EXPECT_EQ(manager.NmrFirmwareUploadAttempts(), 1);
    EXPECT_EQ(manager.NmrFirmwareUploadSuccess(), 1);
    EXPECT_EQ(bridge->BeforeLoadRequests(), 1);

    // The probe, then 0xA1, then the runs, then the jump.
    std::vector<VexaSim::SimCall> probes = Requests(0x22);
    ASSERT_EQ(probes.size(), 1u);
    // 0xC0 marks a vendor request to the device with data coming back to the host.
    EXPECT_EQ(probes[0].requestType, 0xC0);
    EXPECT_EQ(probes[0].length, 40);
    EXPECT_EQ(probes[0].timeout, 500u);
    std::vector<VexaSim::SimCall> before = Requests(0xA1);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].timeout, 100u);
    EXPECT_EQ(before[0].length, 0);
    EXPECT_GT(before[0].seq, probes[0].seq);
    // Request 0xA0 carries both the runs and the final jump, so the trace holds one more of them
    // than there are runs.
    std::vector<VexaSim::SimCall> loads = Requests(0xA0);
    ASSERT_FALSE(loads.empty());
    EXPECT_GT(loads.front().seq, before[0].seq);

    CyImage image;
    ASSERT_TRUE(CyImage::Decode(VexaCore::FX3FirmwareFile::Bytes(),
                                static_cast<size_t>(VexaCore::FX3FirmwareFile::NmrByte()), image));
    // Runs of at most 4,096 bytes, each inside one section, sent to its load address split over
    // value and index, with a 1,000 ms limit.
    std::vector<SimFx3Bridge::Run> runs = bridge->Runs();
    // The loop below uses the run number as an index into loads, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(runs.size() + 1, loads.size());
    size_t expectedRuns = 0;
    // Rounds up for each section on its own, since a run does not cross into the next section:
    // 6000 bytes need (6000 + 4095) / 4096 = 2 runs.
    for (const CyImage::Section& s : image.sections)
        expectedRuns += (s.words.size() * 4 + 4095) / 4096;
    EXPECT_EQ(runs.size(), expectedRuns);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_LE(runs[i].data.size(), 4096u);
        // The low half of the address travels in value and the high half in index: 0x40003000
        // gives 0x3000 and 0x4000.
        EXPECT_EQ(loads[i].value, static_cast<int>(runs[i].address & 0xFFFF));
        EXPECT_EQ(loads[i].index, static_cast<int>(runs[i].address >> 16));
        EXPECT_EQ(loads[i].timeout, 1000u);
        bool inOneSection = false;
        for (const CyImage::Section& s : image.sections)
            inOneSection |= runs[i].address >= s.address &&
                            runs[i].address + runs[i].data.size() <= s.address + 4 * s.words.size();
        EXPECT_TRUE(inOneSection) << "run " << i;
    }
    // Memory holds every section word, low byte first, and nothing else.
    size_t sectionBytes = 0;
    for (const CyImage::Section& s : image.sections) {
        sectionBytes += 4 * s.words.size();
        // Checks the four bytes of one word in 97; the byte total compared after the loop shows
        // that nothing extra was loaded.
        for (size_t w = 0; w < s.words.size(); w += 97)
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ(bridge->MemoryAt(s.address + static_cast<uint32_t>(4 * w + b)),
                          static_cast<int>((s.words[w] >> (8 * b)) & 0xFF));
    }
    EXPECT_EQ(bridge->BytesLoaded(), sectionBytes);
    // The jump to the entry, without data, then the device has left.
    EXPECT_EQ(loads.back().length, 0);
    EXPECT_EQ(bridge->Jumps(), std::vector<uint32_t>{image.entry});
    EXPECT_EQ(static_cast<uint32_t>(loads.back().index) << 16 | static_cast<uint32_t>(loads.back().value),
              image.entry);
    EXPECT_TRUE(bridge->AwaitingReturn());
    EXPECT_FALSE(bus.IsAttached(busDevice));
    // One 1 ms pause after each run.
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(runs.size(), 1));
    // 893952 is 0xDA400, the number of cells in the parsed memory map, not the size of the image
    // in bytes.
    EXPECT_TRUE(log.Contains("Image File: DataLength: 893952"));
    EXPECT_TRUE(log.Contains("\tSuccess"));
    // The run count holds for a built-in image of exactly this size; with another image the check
    // is passed over.
    if (VexaCore::FX3FirmwareFile::NmrByte() == 212296) {
        EXPECT_EQ(runs.size(), 54u);
    }
}

TEST_F(FX3DeviceManagerTest, ProbeAndRefusalCases)
{
    struct Case
    {
        const char* what;
        bool firmwareRunning;
        VexaCore::VexaUSBDeviceType type;
        // What the blank bridge answers to the probe: a byte count if positive, a libusb error
        // code if negative.
        int probeWithoutFirmware;  // used when not running
        bool failClaim;
        bool closed;
        bool hasFirmware;
        std::vector<std::string> lines;  // of HasFX3Firmware
    };
    // The probe needs the full 40 bytes, so 39 counts as no firmware. A device outside the family
    // is turned away before anything is logged, hence its empty list of lines.
    const Case cases[] = {
        {"not of the FX3 family", true, VexaCore::USBDeviceTypeZelk, 0, false, false, false, {}},
        {"firmware answers 40 bytes", true, VexaCore::USBDeviceTypeFX3, 0, false, false, true,
         {"FX3 Device Found", "\tAlready Has Firmware!"}},
        {"a 39-byte answer", false, VexaCore::USBDeviceTypeFX3, 39, false, false, false,
         {"FX3 Device Found"}},
        {"a stalled probe", false, VexaCore::USBDeviceTypeFX3, LIBUSB_ERROR_PIPE, false, false, false,
         {"FX3 Device Found"}},
        {"a failed claim", false, VexaCore::USBDeviceTypeFX3, LIBUSB_ERROR_PIPE, true, false, false,
         {"FX3 Device Found", "\tFailed: ClaimInterface"}},
        {"a closed device", false, VexaCore::USBDeviceTypeFX3, LIBUSB_ERROR_PIPE, false, true, false,
         {"FX3 Device Found", "\tFailed: SetConfiguration"}},
    };
    for (const Case& c : cases) {
        VexaTest::SimUsbDevices local(bus, usb);
        FX3DeviceManager fresh;
        auto* device = Device(local, c.firmwareRunning, c.type);
        bridge->SetProbeWithoutFirmware(c.probeWithoutFirmware);
        if (c.closed)
            device->Close();
        if (c.failClaim) {
            VexaSim::SimFault claim;
            claim.match.kind = SimCallKind::ClaimInterface;
            claim.code = LIBUSB_ERROR_BUSY;
            // HasFX3Firmware uses up one failed claim and AddDevice has to meet the second; with a
            // single fault the blank device would be loaded.
            claim.times = 2;
            bus.InjectFault(claim);
        }
        {
            // The recorder lives only for this block, so the lines compared are those of
            // HasFX3Firmware and not those of AddDevice below.
            VexaTest::RecordingLog log;
            EXPECT_EQ(fresh.HasFX3Firmware(device), c.hasFirmware) << c.what;
            EXPECT_EQ(log.Lines(), c.lines) << c.what;
        }
        // AddDevice refuses the same devices without an attempt, except a blank one it can load.
        const bool loadable = !c.hasFirmware && !c.failClaim && !c.closed &&
                              c.type == VexaCore::USBDeviceTypeFX3;
        EXPECT_EQ(fresh.AddDevice(device), loadable) << c.what;
        EXPECT_EQ(fresh.NmrFirmwareUploadAttempts(), loadable ? 1 : 0) << c.what;
        EXPECT_EQ(fresh.NmrFirmwareUploadSuccess(), loadable ? 1 : 0) << c.what;
        if (c.type != VexaCore::USBDeviceTypeFX3) {
            EXPECT_EQ(bus.CountCalls(SimCallKind::ControlTransfer), 0) << c.what;
        }
        // A fault that was not used up would otherwise strike the next case.
        bus.ClearFaults();
    }
}

TEST_F(FX3DeviceManagerTest, AFailedRunCountsTheAttemptAndDoesNotJump)
{
    struct Case
    {
        const char* what;
        int run;
        int code;
        // Bytes reported as moved, which matters where code is 0: the short run logs 100, while
        // the other rows log their error code.
        int moved;
        std::string line;
    };
    // The logged line gives the result and then the size of the run: -9 is LIBUSB_ERROR_PIPE and
    // -7 is LIBUSB_ERROR_TIMEOUT. The 896 is the size of run 2 in the built-in image.
    const Case cases[] = {
        {"the first run stalls", 0, LIBUSB_ERROR_PIPE, -1, "UpdloadFirmware Failed: -9 4096"},
        {"run 5 is short", 5, 0, 100, "UpdloadFirmware Failed: 100 4096"},
        {"run 2 times out", 2, LIBUSB_ERROR_TIMEOUT, -1, "UpdloadFirmware Failed: -7 896"},
    };
    for (const Case& c : cases) {
        VexaTest::RecordingLog log;
        VexaCore::Platform::ScopedSleepRecorder sleeps;
        FX3DeviceManager fresh;
        auto* device = Device(false);
        VexaSim::SimFault fault;
        fault.match.kind = SimCallKind::ControlTransfer;
        fault.match.request = 0xA0;
        // Runs count from 0, so skipping c.run requests makes that very run fail. With run 5, five
        // pass and the sixth fails, which leaves six 0xA0 requests in the trace and no jump.
        fault.skip = c.run;
        fault.code = c.code;
        fault.moved = c.moved;
        bus.InjectFault(fault);
        EXPECT_FALSE(fresh.AddDevice(device)) << c.what;
        EXPECT_EQ(fresh.NmrFirmwareUploadAttempts(), 1) << c.what;
        EXPECT_EQ(fresh.NmrFirmwareUploadSuccess(), 0) << c.what;
        EXPECT_TRUE(bridge->Jumps().empty()) << c.what;
        EXPECT_EQ(static_cast<int>(Requests(0xA0).size()), c.run + 1) << c.what;
        if (VexaCore::FX3FirmwareFile::NmrByte() == 212296) {
            EXPECT_TRUE(log.Contains(c.line)) << c.what;
        }
        EXPECT_TRUE(log.Contains("\tFailed: UploadFirmware")) << c.what;
        bus.ClearFaults();
        devices.Release();
    }
}

TEST_F(FX3DeviceManagerTest, OtherImagesLoadWithoutRegardToTheirValidity)
{
    CyImage spoilt;
    spoilt.sections = {CyImage::Words(0x40000000u, 1500), CyImage::Words(0x40010000u, 3)};
    // Spoils the checksum only. The loader still sends the sections and jumps.
    spoilt.checksumDelta = 7;
    std::vector<uint8_t> spoiltBytes = spoilt.Bytes();
    CyImage noEntry;
    noEntry.control = 0x1D;
    noEntry.sections = {CyImage::Words(0x10000000u, 4)};
    std::vector<uint8_t> noEntryBytes = noEntry.Bytes();

    {
        FX3DeviceManager custom(spoiltBytes.data(), static_cast<int>(spoiltBytes.size()));
        auto* device = Device(false);
        EXPECT_TRUE(custom.AddDevice(device));
        // Section one has 1500 words, or 6000 bytes, and fills a run of 4096 and one of 1904. The
        // 3 words of section two start at another address and so get a run of their own.
        EXPECT_EQ(bridge->Runs().size(), 3u);  // 4,096 + 1,904 bytes, then 12 after a gap
        EXPECT_EQ(bridge->Runs()[1].data.size(), 1904u);
        EXPECT_EQ(bridge->Runs()[2].address, 0x40010000u);
        EXPECT_EQ(bridge->Jumps(), std::vector<uint32_t>{0x40000000u});
        devices.Release();
    }
    {
        VexaTest::RecordingLog log;
        FX3DeviceManager custom(noEntryBytes.data(), static_cast<int>(noEntryBytes.size()));
        auto* device = Device(false);
        EXPECT_TRUE(custom.AddDevice(device));
        // Without an entry the load still succeeds, but no jump follows: the single 0xA0 request
        // is the run, and the device stays on the bus.
        EXPECT_TRUE(log.Contains("Warning: No program entry defined"));
        EXPECT_EQ(bridge->Runs().size(), 1u);
        EXPECT_TRUE(bridge->Jumps().empty());
        EXPECT_EQ(Requests(0xA0).size(), 1u);
        EXPECT_TRUE(bus.IsAttached(busDevice));
    }
}

TEST(FX3DeviceManagerCopy, CopiesItsCountersAndPathAndIgnoresRemovals)
{
    FX3DeviceManager manager;
    // A path longer than 255 characters is cut, not refused.
    manager.SetFirmwareFile(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(manager.FirmwareFile()), std::string(255, 'x'));
    FX3DeviceManager copy = manager;
    EXPECT_STREQ(copy.FirmwareFile(), manager.FirmwareFile());
    EXPECT_FALSE(copy.RemoveDevice(nullptr));
    EXPECT_FALSE(copy.HasFX3Firmware(nullptr));
}

} // namespace
