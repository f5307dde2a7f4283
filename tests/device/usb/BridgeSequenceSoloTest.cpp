// In a fresh process: the first bridge command of all carries sequence number 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/SimBusFixture.h"

namespace {

class BridgeSequenceSoloTest : public VexaTest::SimBusFixture
{
};

struct FirstCommands
{
    uint32_t counterAtStart = 0;
    std::vector<int> sequences;
};

// Sends the process's first two bridge commands. Run once, so that the binary may repeat its
// tests in one process (--gtest_repeat) and every repetition checks the same first commands.
FirstCommands SendTheFirstTwo(VexaSim::SimUsbBus& bus)
{
    FirstCommands first;
    first.counterAtStart = VexaCore::BridgeSequenceCounter::App().Value();
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(0xF0C5, 0xDF29);
    int id = bus.Plug(bridge);
    VexaSim::SimLibUSB usb(bus);
    libusb_context* context = nullptr;
    EXPECT_TRUE(usb.Init(&context));
    libusb_device* pointer = bus.DevicePointer(id, context);
    libusb_device_descriptor descriptor{};
    EXPECT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
    {
        VexaCore::LibUSBDeviceStandard device(&usb, pointer, descriptor, "Zelk Camera 29",
                                              VexaCore::USBDeviceTypeZelk);
        EXPECT_TRUE(device.Open());
        EXPECT_TRUE(device.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
        EXPECT_TRUE(device.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    }
    usb.Exit(context);
    for (const auto& command : bridge->Commands())
        first.sequences.push_back(command.sequence);
    return first;
}

TEST_F(BridgeSequenceSoloTest, TheFirstCommandCarriesZero)
{
    static const FirstCommands first = SendTheFirstTwo(bus);
    EXPECT_EQ(first.counterAtStart, 0u);
    EXPECT_EQ(first.sequences, (std::vector<int>{0, 1}));
}

} // namespace
