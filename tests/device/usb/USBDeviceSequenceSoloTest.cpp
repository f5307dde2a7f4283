// In a fresh process: the exported USB layer's first bridge command carries 0, whatever the
// camera stack's counter did before.
#include <gtest/gtest.h>

#include <memory>

#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/USBDeviceLibUSB.h"
#include "device/usb/USBDeviceSettings.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/SimBusFixture.h"

namespace {

class USBDeviceSequenceSoloTest : public VexaTest::SimBusFixture
{};

TEST_F(USBDeviceSequenceSoloTest, TheLayersFirstCommandCarriesZeroAndTheSeriesWraps)
{
    ASSERT_EQ(VexaCore::USBDeviceSettings::BridgeSequence().Value(), 0u);
    for (int i = 0; i < 5; ++i)
        VexaCore::BridgeSequenceCounter::App().Next();
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(0xF0C5, 0xDF29);
    int id = bus.Plug(bridge);
    VexaSim::SimLibUSB usb(bus);
    libusb_context* context = nullptr;
    ASSERT_TRUE(usb.Init(&context));
    libusb_device* pointer = bus.DevicePointer(id, context);
    libusb_device_descriptor descriptor{};
    ASSERT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
    {
        VexaCore::USBDeviceLibUSB device(&usb, pointer, descriptor, "Bridge", 1);
        for (int i = 0; i < 258; ++i)
            ASSERT_TRUE(device.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    }
    usb.Exit(context);
    auto commands = bridge->Commands();
    ASSERT_EQ(commands.size(), 258u);
    EXPECT_EQ(commands[0].sequence, 0);
    EXPECT_EQ(commands[255].sequence, 255);
    EXPECT_EQ(commands[256].sequence, 0);
    EXPECT_EQ(commands[257].sequence, 1);
}

} // namespace
