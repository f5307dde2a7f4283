// In a fresh process: the exported USB layer's first bridge command carries 0, whatever the
// camera stack's counter did before.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/USBDeviceLibUSB.h"
#include "device/usb/USBDeviceSettings.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/SimBusFixture.h"

namespace {

class USBDeviceSequenceSoloTest : public VexaTest::SimBusFixture
{};

struct FirstCommands
{
    uint32_t counterAtStart = 0;
    std::vector<int> sequences;
};

// Sends the exported layer's first 258 bridge commands of the process. Run once, so that the
// binary may repeat its tests in one process (--gtest_repeat) and every repetition checks the
// same first commands.
FirstCommands SendTheFirstCommands(VexaSim::SimUsbBus& bus)
{
    FirstCommands first;
    first.counterAtStart = VexaCore::USBDeviceSettings::BridgeSequence().Value();
    for (int i = 0; i < 5; ++i)
        VexaCore::BridgeSequenceCounter::App().Next();
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(0xF0C5, 0xDF29);
    int id = bus.Plug(bridge);
    VexaSim::SimLibUSB usb(bus);
    libusb_context* context = nullptr;
    EXPECT_TRUE(usb.Init(&context));
    libusb_device* pointer = bus.DevicePointer(id, context);
    libusb_device_descriptor descriptor{};
    EXPECT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
    {
        VexaCore::USBDeviceLibUSB device(&usb, pointer, descriptor, "Bridge", 1);
        for (int i = 0; i < 258; ++i)
            EXPECT_TRUE(device.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    }
    usb.Exit(context);
    for (const auto& command : bridge->Commands())
        first.sequences.push_back(command.sequence);
    return first;
}

TEST_F(USBDeviceSequenceSoloTest, TheLayersFirstCommandCarriesZeroAndTheSeriesWraps)
{
    static const FirstCommands first = SendTheFirstCommands(bus);
    EXPECT_EQ(first.counterAtStart, 0u);
    ASSERT_EQ(first.sequences.size(), 258u);
    EXPECT_EQ(first.sequences[0], 0);
    EXPECT_EQ(first.sequences[255], 255);
    EXPECT_EQ(first.sequences[256], 0);
    EXPECT_EQ(first.sequences[257], 1);
}

} // namespace
