/*
 * Tests the simulated FX3 boot loader through the simulated libusb calls a host would make. The
 * usual path is to plug in and open the bridge, load runs of bytes into its memory, and jump to a
 * loaded address; the device then leaves the bus and returns with a new identity. When it returns
 * is chosen before the jump: on request, after a number of listings, or after a delay. Bad loads
 * and jumps stall and raise a violation, and the device stays attached.
 */
#include "sim/usb/SimFx3Bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/usb/VexaUSBVendorID.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/SimBusFixture.h"

using VexaSim::SimCallKind;
using VexaSim::SimFx3Bridge;

namespace {

// The boot loader as the bus shows it, driven through the simulated libusb layer.
class SimFx3BridgeTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(usb.Init(&context));
        bridge = std::make_shared<SimFx3Bridge>(SimFx3Bridge::BootLoaderVendorID,
                                                SimFx3Bridge::BootLoaderProductID);
        // By default the booted device stays away until a test calls Return, so the gap can be
        // examined without a race.
        bridge->ReturnOnRelease();
    }
    void TearDown() override
    {
        // A return still pending is cancelled first, so that no device arrives while the rest is
        // taken down. The handle and the callback go before the context they belong to, and the
        // base fixture goes last.
        bridge->CancelReturn();
        if (handle != nullptr)
            usb.Close(handle);
        if (registration >= 0)
            usb.HotPlugCallbackDetach(context, registration);
        usb.Exit(context);
        VexaTest::SimBusFixture::TearDown();
    }

    // Plugs the bridge in and opens it.
    void Open()
    {
        id = bus.Plug(bridge);
        libusb_device** list = nullptr;
        ASSERT_EQ(usb.GetDeviceList(context, &list), 1);
        ASSERT_TRUE(usb.Open(list[0], &handle));
        // Freeing the list also drops its device references; the open handle holds one of its own,
        // so the device stays valid.
        usb.FreeDeviceList(list, 1);
    }

    int Load(uint32_t address, std::vector<unsigned char> data)
    {
        // The 32-bit address is split over two 16-bit fields, the low half in the value and the
        // high half in the index: 0xF0007FFF travels as 7FFF and F000. The result is the byte
        // count or a libusb error.
        return usb.ControlTransfer(handle, 0x40, 0xA0, static_cast<uint16_t>(address & 0xFFFF),
                                   static_cast<uint16_t>(address >> 16), data.data(),
                                   static_cast<uint16_t>(data.size()), 1000);
    }
    int Jump(uint32_t address)
    {
        // The same request as a load but without data, which is what makes it a jump.
        return usb.ControlTransfer(handle, 0x40, 0xA0, static_cast<uint16_t>(address & 0xFFFF),
                                   static_cast<uint16_t>(address >> 16), nullptr, 0, 1000);
    }
    int Probe()
    {
        unsigned char buffer[40] = {};
        // Tells the two states apart: the boot loader stalls this request, while running firmware
        // answers all 40 bytes.
        return usb.ControlTransfer(handle, 0xC0, 0x22, 0, 0, buffer, 40, 500);
    }
    // The identity of the one listed device (0 when there is none).
    uint32_t ListedIdentity()
    {
        libusb_device** list = nullptr;
        int64_t n = usb.GetDeviceList(context, &list);
        uint32_t identity = 0;
        if (n == 1) {
            libusb_device_descriptor d{};
            usb.GetDeviceDescriptor(list[0], &d);
            identity = static_cast<uint32_t>(d.idVendor) << 16 | d.idProduct;
        }
        // An empty list is allocated too and must be freed; only an error code leaves nothing to
        // free.
        if (n >= 0)
            usb.FreeDeviceList(list, 1);
        return identity;
    }

    VexaSim::SimLibUSB usb{bus};
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    int registration = -1;
    std::shared_ptr<SimFx3Bridge> bridge;
    int id = 0;
};

TEST_F(SimFx3BridgeTest, RunsMustLieInOneRegion)
{
    Open();
    EXPECT_EQ(Probe(), LIBUSB_ERROR_PIPE);
    // Four bytes from 0xFFFC end exactly at 0xFFFF and fit. The same four from 0xFFFE would run on
    // to 0x10001 and are refused.
    EXPECT_EQ(Load(0x0000FFFCu, {1, 2, 3, 4}), 4);
    EXPECT_EQ(Load(0xF0007FFFu, {9}), 1);
    ExpectViolation("outside one memory region");
    EXPECT_EQ(Load(0x0000FFFEu, {1, 2, 3, 4}), LIBUSB_ERROR_PIPE);
    ExpectViolation("outside one memory region");
    EXPECT_EQ(Load(0x20000000u, {1}), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(bridge->Runs().size(), 2u);
    EXPECT_EQ(bridge->MemoryAt(0x0000FFFFu), 4);
    EXPECT_EQ(bridge->MemoryAt(0xF0007FFFu), 9);
    // 4 + 1 bytes; the refused runs add nothing, not even the part that would have fitted.
    EXPECT_EQ(bridge->BytesLoaded(), 5u);
}

TEST_F(SimFx3BridgeTest, AJumpToUnloadedMemoryIsAViolationAndNothingLeaves)
{
    Open();
    ExpectViolation("jump to unloaded memory");
    EXPECT_EQ(Jump(0x40000000u), LIBUSB_ERROR_PIPE);
    EXPECT_TRUE(bus.IsAttached(id));
    EXPECT_FALSE(bridge->AwaitingReturn());
}

// After the jump the old device is gone (its handle answers "no device") and its successor,
// with new pointers and the blank camera's identity, arrives only when the test says so.
TEST_F(SimFx3BridgeTest, ABootedDeviceLeavesAndComesBackAsANewDevice)
{
    Open();
    libusb_device* before = bus.DevicePointer(id, context);
    ASSERT_EQ(Load(0x40000000u, {0xFE, 0xFF, 0xFF, 0xEA}), 4);
    // Makes the jump report a vanished device although it succeeds, so the error code alone does
    // not mean that the boot failed.
    bridge->SetJumpAnswer(LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(Jump(0x40000000u), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_FALSE(bus.IsAttached(id));
    EXPECT_EQ(Probe(), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(ListedIdentity(), 0u);
    bridge->Return();
    EXPECT_EQ(ListedIdentity(), static_cast<uint32_t>(VexaCore::VexaUSBVendorID) << 16 | 0xDFC0);
    EXPECT_NE(bus.DevicePointer(id, context), before);
    EXPECT_TRUE(bridge->FirmwareRunning());

    usb.Close(handle);
    // Cleared at once, so that a failure before the new open does not make TearDown close the old
    // handle again.
    handle = nullptr;
    libusb_device** list = nullptr;
    ASSERT_EQ(usb.GetDeviceList(context, &list), 1);
    ASSERT_TRUE(usb.Open(list[0], &handle));
    usb.FreeDeviceList(list, 1);
    EXPECT_EQ(Probe(), 40);
}

TEST_F(SimFx3BridgeTest, ReturnSchedules)
{
    // After one more listing: the second listing after the jump is the first to find it.
    bridge->ReturnAfterListings(1);
    bridge->SetPostBootIdentity(VexaCore::VexaUSBVendorID, 0xDFC3);
    Open();
    ASSERT_EQ(Load(0x100u, {1, 2, 3, 4}), 4);
    EXPECT_EQ(Jump(0x100u), 0);
    EXPECT_EQ(ListedIdentity(), 0u);
    EXPECT_EQ(ListedIdentity(), static_cast<uint32_t>(VexaCore::VexaUSBVendorID) << 16 | 0xDFC3);
    EXPECT_EQ(bridge->Returns(), 1);
    bus.SetCallHook(nullptr);
}

TEST_F(SimFx3BridgeTest, ADelayedReturnArrivesWithItsEvent)
{
    struct Seen
    {
        int arrived = 0;
        int left = 0;
    };
    // The callback is a plain function pointer and cannot capture, so its counters must be static.
    // They are reset here because a static would keep its counts if the test ran again.
    static Seen seen;
    seen = {};
    registration = usb.HotPlugCallbackRegister(
        context, [](libusb_context*, libusb_device*, libusb_hotplug_event event, void*) {
            (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? seen.arrived : seen.left)++;
            // Zero keeps the callback registered; libusb removes one that returns 1.
            return 0;
        });
    ASSERT_GE(registration, 0);
    // The callback is registered before Open, so plugging in counts as the first arrival and the
    // successor as the second, with one departure between them.
    bridge->ReturnAfterMs(20);
    Open();
    ASSERT_EQ(Load(0x100u, {1, 2, 3, 4}), 4);
    EXPECT_EQ(Jump(0x100u), 0);
    // Pump events until the successor's arrival (bounded by the bus's event wait).
    for (int pass = 0; pass < 10 && seen.arrived < 2; ++pass) {
        int completed = 0;
        usb.HandleEventsCompleted(context, &completed);
    }
    EXPECT_EQ(seen.arrived, 2);
    EXPECT_EQ(seen.left, 1);
    EXPECT_TRUE(bus.IsAttached(id));
}

} // namespace
