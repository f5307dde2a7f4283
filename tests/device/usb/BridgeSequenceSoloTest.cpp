// In a fresh process: the first bridge command of all carries sequence number 0.
#include <gtest/gtest.h>

#include <memory>

#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/SimBusFixture.h"

namespace {

class BridgeSequenceSoloTest : public VexaTest::SimBusFixture
{
};

TEST_F(BridgeSequenceSoloTest, TheFirstCommandCarriesZero)
{
    ASSERT_EQ(VexaCore::BridgeSequenceCounter::App().Value(), 0u);
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(0xF0C5, 0xDF29);
    int id = bus.Plug(bridge);
    VexaSim::SimLibUSB usb(bus);
    libusb_context* context = nullptr;
    ASSERT_TRUE(usb.Init(&context));
    libusb_device* pointer = bus.DevicePointer(id, context);
    libusb_device_descriptor descriptor{};
    ASSERT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
    {
        VexaCore::LibUSBDeviceStandard device(&usb, pointer, descriptor, "Zelk Camera 29",
                                              VexaCore::USBDeviceTypeZelk);
        ASSERT_TRUE(device.Open());
        ASSERT_TRUE(device.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
        ASSERT_TRUE(device.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    }
    usb.Exit(context);
    ASSERT_EQ(bridge->Commands().size(), 2u);
    EXPECT_EQ(bridge->Commands()[0].sequence, 0);
    EXPECT_EQ(bridge->Commands()[1].sequence, 1);
}

} // namespace
