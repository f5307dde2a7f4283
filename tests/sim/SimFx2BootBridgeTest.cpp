/*
 * Loads a simulated FX2 through control transfers and checks when its bridge program starts.
 * Writing 1 to the CPU control register holds the processor and writing 0 releases it; RAM takes
 * writes only in between, and bulk commands work only once the bridge runs. A test therefore has
 * to hold, load and release, in that order, before a command can succeed.
 */
#include "sim/usb/SimFx2BootBridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/usb/SimLibUSB.h"
#include "support/usb/SimBusFixture.h"

using VexaSim::SimFx2BootBridge;

namespace {

// The FX2 loader's rules as the bus shows them, driven through the simulated libusb layer.
class SimFx2BootBridgeTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.Init(&context));
        bridge = std::make_shared<SimFx2BootBridge>(0x1234, 0x5678);
        bus.Plug(bridge);
        libusb_device** list = nullptr;
        ASSERT_EQ(usb.GetDeviceList(context, &list), 1);
        ASSERT_TRUE(usb.Open(list[0], &handle));
        // The open handle keeps its own reference to the device, so the list can go.
        usb.FreeDeviceList(list, 1);
    }
    void TearDown() override
    {
        usb.Close(handle);
        usb.Exit(context);
        VexaTest::SimBusFixture::TearDown();
    }

    int Write(uint16_t address, std::vector<unsigned char> data)
    {
        // 0xA0 is the FX2's built-in firmware load request, with the RAM address in the value
        // field. The result is the byte count or a negative libusb error.
        return usb.ControlTransfer(handle, 0x40, 0xA0, address, 0, data.data(),
                                   static_cast<uint16_t>(data.size()), 0);
    }
    int Cpu(unsigned char value) { return Write(SimFx2BootBridge::CpuControl, {value}); }
    // A bridge command that wants no answer, with a short limit.
    bool Command()
    {
        unsigned char header[16] = {3, 0, 0, 0};
        return usb.BulkWrite(handle, 0x04, 16, header, 50) == 16;
    }

    VexaSim::SimLibUSB usb{bus};
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    std::shared_ptr<SimFx2BootBridge> bridge;
};

TEST_F(SimFx2BootBridgeTest, RamIsWrittenOnlyWhileTheCpuIsHeldAndWithinItsSize)
{
    EXPECT_FALSE(Command());
    ExpectViolation("while the 8051 runs");
    EXPECT_EQ(Write(0x0000, {1, 2}), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Cpu(0x01), 1);
    // RAM ends at 0x3FFF: two bytes fit at 0x3FFE but not one address higher. The refused write
    // stores nothing, so the last byte is still 8 below, not 7.
    EXPECT_EQ(Write(0x3FFE, {7, 8}), 2);
    EXPECT_EQ(Write(0x3FFF, {7, 8}), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Cpu(0x00), 1);
    EXPECT_TRUE(bridge->Running());
    EXPECT_TRUE(Command());
    EXPECT_EQ(bridge->Ram()[0x3FFF], 8);
    EXPECT_EQ(bridge->Ram()[0x0000], 0);
}

TEST_F(SimFx2BootBridgeTest, ARequiredImageMustBeInRamForTheBridgeToStart)
{
    bridge->RequireImage({0x80, 0xFE});
    EXPECT_EQ(Cpu(0x01), 1);
    EXPECT_EQ(Write(0x0000, {0x80, 0xFF}), 2);
    ExpectViolation("unlike the expected image");
    EXPECT_EQ(Cpu(0x00), 1);
    EXPECT_FALSE(bridge->Running());
    EXPECT_FALSE(Command());
    EXPECT_EQ(Cpu(0x01), 1);
    // Only the wrong byte is sent again: the 0x80 before it has survived the release and the
    // second hold.
    EXPECT_EQ(Write(0x0001, {0xFE}), 1);
    EXPECT_EQ(Cpu(0x00), 1);
    EXPECT_TRUE(bridge->Running());
    // The release with the wrong image does not count as a start, while both holds count.
    EXPECT_EQ(bridge->Starts(), 1);
    EXPECT_EQ(bridge->Holds(), 2);
}

} // namespace
