/*
 * Runs LoadFx2Firmware against a simulated boot bridge and judges it by the bus trace, the
 * bridge's RAM and the log. A load is a series of 0xA0 control requests: a hold at 0xE600, one
 * request for each 128-byte block of the image, and a release at 0xE600. The tests cover that
 * order, repeated loads, and a fault placed at chosen steps. The fixture plugs in the bridge,
 * makes a device for it and opens it before each test.
 */
#include "device/firmware/LoadFx2Firmware.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/firmware/Fx2FirmwareImage.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/VexaUSBVendorID.h"
#include "sim/usb/SimFx2BootBridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"
#include "support/usb/SimUsbDevices.h"

using VexaCore::Fx2FirmwareImage;
using VexaCore::LoadFx2Firmware;
using VexaSim::SimCallKind;
using VexaSim::SimFx2BootBridge;

namespace {

class LoadFx2FirmwareTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override
    {
        bridge = std::make_shared<SimFx2BootBridge>(VexaCore::VexaUSBVendorID, 0xDF29);
        busDevice = bus.Plug(bridge);
        device = devices.Make(busDevice, VexaCore::USBDeviceTypeZelk, "Zelk Camera 29");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->Open());
    }
    void TearDown() override
    {
        devices.Release();
        VexaTest::SimBusFixture::TearDown();
    }

    // A bridge command with an answer, with a short time limit.
    bool BridgeAnswers()
    {
        unsigned char in[2] = {};
        return device->BulkTransfer(3, true, 0, 0, 0, nullptr, in, 0, 2, 50);
    }

    // Takes the 0xA0 requests out of the bus trace, so a test that counts them calls ClearTrace
    // just before the load it measures.
    std::vector<VexaSim::SimCall> LoadRequests()
    {
        return VexaTest::ControlRequests(bus, 0xA0);
    }

    // Members are initialised in this order: usb needs the bus from the base fixture, and devices
    // needs both.
    VexaSim::SimLibUSB usb{bus};
    VexaTest::SimUsbDevices devices{bus, usb};
    std::shared_ptr<SimFx2BootBridge> bridge;
    int busDevice = 0;
    VexaCore::LibUSBDeviceStandard* device = nullptr;
};

TEST_F(LoadFx2FirmwareTest, HoldsTheCpuWritesEveryBlockAndReleasesIt)
{
    const Fx2FirmwareImage& image = Fx2FirmwareImage::App();
    // The bridge must be silent before the load, otherwise the successful answer at the end would
    // prove nothing.
    EXPECT_FALSE(BridgeAnswers());
    bus.ClearTrace();

    ASSERT_TRUE(LoadFx2Firmware(device));

    std::vector<VexaSim::SimCall> loads = LoadRequests();
    // The two extra requests are the hold and the release; an image of 54 blocks gives 56
    // requests.
    ASSERT_EQ(loads.size(), image.blocks + 2);
    EXPECT_EQ(loads.front().value, 0xE600);
    EXPECT_EQ(loads.front().length, 1);
    EXPECT_EQ(loads.back().value, 0xE600);
    for (uint32_t i = 0; i < image.blocks; ++i) {
        // Entry 0 is the hold, so block i is entry i + 1. Block 5, for example, is entry 6 and
        // goes to address 640.
        const VexaSim::SimCall& block = loads[1 + i];
        EXPECT_EQ(block.requestType, 0x40);
        EXPECT_EQ(block.value, static_cast<int>(128 * i));
        EXPECT_EQ(block.index, 0);
        EXPECT_EQ(block.length, 128);
    }
    for (const VexaSim::SimCall& call : loads)
        EXPECT_EQ(call.timeout, 0u);
    EXPECT_EQ(bridge->CpuControlTimeouts(), (std::vector<unsigned int>{0, 0}));

    // RAM holds the whole image, the zeros of its last block included; the bridge now answers.
    std::vector<uint8_t> ram = bridge->Ram();
    // Compares as many bytes as the image has, padding included: 54 blocks are 6912 bytes.
    EXPECT_TRUE(std::equal(image.data.begin(), image.data.end(), ram.begin()));
    EXPECT_EQ(bridge->RamWrites().size(), image.blocks);
    EXPECT_TRUE(bridge->Running());
    EXPECT_TRUE(BridgeAnswers());
    if (image.blocks == 54) {
        EXPECT_EQ(bridge->RamWrites().back().address, 53 * 128);
    }
}

TEST_F(LoadFx2FirmwareTest, TheBridgeStartsOnlyWithTheImageInRam)
{
    // Set before loading, so that the start counted below depends on the RAM contents and not just
    // on the release request.
    bridge->RequireImage(Fx2FirmwareImage::App().data);
    ASSERT_TRUE(LoadFx2Firmware(device));
    EXPECT_EQ(bridge->Starts(), 1);
    // A second load stops the bridge and starts it again.
    ASSERT_TRUE(LoadFx2Firmware(device));
    // Both counters run on over the two loads, so 2 means one hold and one start for each.
    EXPECT_EQ(bridge->Holds(), 2);
    EXPECT_EQ(bridge->Starts(), 2);
    EXPECT_TRUE(BridgeAnswers());
}

// Replies the old firmware had queued are gone when the new firmware starts.
TEST_F(LoadFx2FirmwareTest, AReloadStartsWithAnEmptyReplyQueue)
{
    ASSERT_TRUE(LoadFx2Firmware(device));
    // A command that wants a 2-byte answer, written without reading the reply.
    unsigned char header[16] = {3, 0, 0xFF, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(device->BulkWrite(0x04, header, 16, 500u));
    // Shows that a reply really is pending; without it the empty queue after the reload would
    // prove nothing.
    EXPECT_EQ(bridge->QueuedReplyBytes(), 6);
    ASSERT_TRUE(LoadFx2Firmware(device));
    EXPECT_EQ(bridge->QueuedReplyBytes(), 0);
    EXPECT_TRUE(BridgeAnswers());
}

TEST_F(LoadFx2FirmwareTest, EachFailingStepHasItsOwnLine)
{
    const int blocks = static_cast<int>(Fx2FirmwareImage::App().blocks);
    struct Case
    {
        const char* what;
        // Number of 0xA0 requests let through before the fault strikes: 0 hits the hold, n + 1
        // hits block n, and blocks + 1 hits the release.
        int skip;
        int code;
        // With code 0 this makes a short transfer, 64 of the 128 bytes, which must count as a
        // failure too. The rows with an error code use -1.
        int moved;
        std::string line;
    };
    const Case cases[] = {
        {"the hold stalls", 0, LIBUSB_ERROR_PIPE, -1, "FH Failed: StopFirmware"},
        {"the hold fails", 0, LIBUSB_ERROR_IO, -1, "FH Failed: StopFirmware"},
        {"block 0 is short", 1, 0, 64, "FH Failed: SendControlMessage 0"},
        {"block 5 stalls", 6, LIBUSB_ERROR_PIPE, -1, "FH Failed: SendControlMessage 5"},
        {"the last block fails", blocks, LIBUSB_ERROR_IO, -1,
         "FH Failed: SendControlMessage " + std::to_string(blocks - 1)},
        {"the release fails", blocks + 1, LIBUSB_ERROR_IO, -1, "FH Failed: StartFirmware"},
    };
    for (const Case& c : cases) {
        if (c.skip > blocks + 1)
            continue;  // a (real) image with fewer blocks
        VexaTest::RecordingLog log;
        VexaSim::SimFault fault;
        fault.match.kind = SimCallKind::ControlTransfer;
        fault.match.request = 0xA0;
        fault.skip = c.skip;
        fault.code = c.code;
        fault.moved = c.moved;
        bus.InjectFault(fault);
        bus.ClearTrace();
        EXPECT_FALSE(LoadFx2Firmware(device)) << c.what;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line}) << c.what;
        // Nothing is sent after the failing step.
        EXPECT_EQ(static_cast<int>(LoadRequests().size()), c.skip + 1) << c.what;
        // Keeps this fault from reaching into the next case.
        bus.ClearFaults();
    }
}

} // namespace
