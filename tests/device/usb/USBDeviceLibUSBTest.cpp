// The exported USB device layer's device on the simulated bus.
#include "device/usb/USBDeviceLibUSB.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/BulkReadLimit.h"
#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/USBDeviceSettings.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/common/RecordingLog.h"
#include "support/usb/PatternDevice.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::BulkReadLimit;
using VexaCore::USBDeviceLibUSB;
using VexaCore::USBDeviceSettings;
using VexaSim::SimCall;
using VexaSim::SimCallKind;

namespace {

constexpr int MiB = 1024 * 1024;

// Owns everything a test of the exported device needs: a simulated libusb on the bus, one context,
// and the devices made so far. Tests get plain pointers from Make and Pattern; the fixture keeps
// ownership until TearDown, so a test may shut a device down but must not delete it.
class USBDeviceLibUSBTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(usb.Init(&context)); }
    // The order matters: the devices go first, because they were built on this context and may
    // still hold handles, then the context is exited, then the base fixture tears down the bus.
    // The read limit and the debug switch are static, so they are put back here or a changed value
    // would leak into the next test of the process.
    void TearDown() override
    {
        devices_.clear();
        BulkReadLimit::Set(BulkReadLimit::Default);
        USBDeviceSettings::AllowDebugPrint = false;
        usb.Exit(context);
        SimBusFixture::TearDown();
    }

    // Takes the index that Plug returned and builds the device from its libusb pointer and
    // descriptor, as a caller of the exported layer would. A failed descriptor read is reported
    // but does not stop the test, and the device is then built from a zeroed descriptor.
    USBDeviceLibUSB* Make(int device, const char* name = "Test Device", int id = 7)
    {
        libusb_device* pointer = bus.DevicePointer(device, context);
        libusb_device_descriptor descriptor{};
        EXPECT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
        devices_.push_back(std::make_unique<USBDeviceLibUSB>(&usb, pointer, descriptor, name, id));
        return devices_.back().get();
    }
    USBDeviceLibUSB* Pattern()
    {
        pattern = std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0x1234);
        return Make(bus.Plug(pattern));
    }

    VexaSim::SimLibUSB usb{bus};
    libusb_context* context = nullptr;
    std::shared_ptr<VexaTest::PatternDevice> pattern;

private:
    std::vector<std::unique_ptr<USBDeviceLibUSB>> devices_;
};

TEST_F(USBDeviceLibUSBTest, OpensAtConstructionAndKeepsItsIdentity)
{
    auto device = std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0x1234);
    device->SetBcdUSB(0x0200);
    // Longer than the device keeps: of these 150 characters the first 99 come back from Name(), so
    // an overlong name is cut and not refused.
    std::string longName(150, 'n');
    USBDeviceLibUSB* made = Make(bus.Plug(device), longName.c_str(), 42);
    EXPECT_TRUE(made->IsInit());
    EXPECT_EQ(made->VID(), 0xF0C5);
    EXPECT_EQ(made->PID(), 0x1234);
    EXPECT_EQ(made->DeviceID(), 42);
    EXPECT_TRUE(made->IsUSB2());
    EXPECT_EQ(std::string(made->Name()), std::string(99, 'n'));
    EXPECT_TRUE(made->IsPresent());
    EXPECT_NE(made->LibUSBDeviceHandle(), nullptr);
    EXPECT_EQ(bus.NmrOpenHandles(), 1);
    EXPECT_TRUE(made->SetConfiguration(1));
    EXPECT_TRUE(made->ClaimInterface(0));
    EXPECT_TRUE(made->SetAltInterface(0, 0));

    auto usb3 = std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0x1235);
    usb3->SetBcdUSB(0x0300);
    EXPECT_FALSE(Make(bus.Plug(usb3))->IsUSB2());
}

TEST_F(USBDeviceLibUSBTest, AfterShutdownEveryOperationIsFalseWithoutTouchingTheBus)
{
    USBDeviceLibUSB* device = Pattern();
    device->Shutdown();
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
    EXPECT_EQ(device->LibUSBDeviceHandle(), nullptr);
    bus.ClearTrace();
    // The starting values 1234 and -1 show which outputs a refused call writes. ControlTransfer
    // leaves its result alone, while BulkTransfer sets the moved count to 0, so a caller cannot
    // take an old count for transferred data.
    int result = 1234;
    unsigned char data[64] = {};
    EXPECT_FALSE(device->ControlTransfer(0xC0, 1, 0, 0, data, 8, result, 100));
    EXPECT_EQ(result, 1234);
    int moved = -1;
    EXPECT_FALSE(device->BulkTransfer(0x02, data, 64, moved, 100));
    EXPECT_EQ(moved, 0);
    EXPECT_FALSE(device->BulkWrite(0x02, data, 64, 100));
    EXPECT_FALSE(device->BulkRead(0x81, data, 64, 100));
    EXPECT_FALSE(device->ControlWrite(1, 0, 0, nullptr, 0));
    EXPECT_FALSE(device->ClaimInterface(0));
    EXPECT_FALSE(device->SetConfiguration(1));
    EXPECT_FALSE(device->SetAltInterface(0, 0));
    EXPECT_TRUE(bus.Trace().empty());
    device->Shutdown();   // twice is harmless
}

TEST_F(USBDeviceLibUSBTest, ReadsAreWholeOrFalseAndZeroByteControlWritesSucceed)
{
    USBDeviceLibUSB* device = Pattern();
    unsigned char data[64] = {};
    int moved = -1;
    ASSERT_TRUE(device->BulkRead(0x81, data, 64, moved, 100));
    EXPECT_EQ(moved, 64);

    // Code 0 is libusb's success, so the bus reports a good transfer that moved 60 of the 64
    // bytes. BulkRead must still answer false, and it passes the 60 on so that the caller can see
    // how far it got.
    VexaSim::SimFault shortRead;
    shortRead.match.kind = SimCallKind::BulkTransfer;
    shortRead.moved = 60;
    shortRead.code = 0;
    bus.InjectFault(shortRead);
    EXPECT_FALSE(device->BulkRead(0x81, data, 64, moved, 100));
    EXPECT_EQ(moved, 60);

    // A null buffer with length 0 is a complete control write, so the 0 bytes moved count as
    // success here. The request goes out as 0x40, a vendor request to the device, with timeout 0,
    // which libusb takes as no time limit.
    EXPECT_TRUE(device->ControlWrite(0xB0, 1, 2, nullptr, 0));
    std::vector<SimCall> controls = bus.Calls(SimCallKind::ControlTransfer);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].requestType, 0x40);
    EXPECT_EQ(controls[0].timeout, 0u);
    int result = -1;
    unsigned char in[8] = {};
    EXPECT_TRUE(device->ControlTransfer(0xC0, 0xB1, 0, 0, in, 8, result, 100));
    EXPECT_EQ(result, 8);
}

TEST_F(USBDeviceLibUSBTest, ALargeReadIsSplitAtTheReadLimit)
{
    USBDeviceLibUSB* device = Pattern();
    // Cap and limit are both 1 MiB, so a read of 8 MiB passes only if it is cut into pieces: 8
    // transfers of at most 1 MiB each, with the moved counts added up to 8 MiB.
    bus.SetBulkTransferCap(MiB);
    BulkReadLimit::Set(MiB);
    bus.ClearTrace();
    std::vector<unsigned char> buffer(8 * MiB);
    int moved = 0;
    ASSERT_TRUE(device->BulkRead(0x81, buffer.data(), 8 * MiB, moved, 1000));
    EXPECT_EQ(moved, 8 * MiB);
    std::vector<SimCall> reads = bus.Calls(SimCallKind::BulkTransfer);
    EXPECT_EQ(reads.size(), 8u);
    for (const SimCall& read : reads)
        EXPECT_LE(read.length, MiB);
    // The pattern depends on a byte's position in everything the device has sent, so the buffer's
    // first byte sits at the total minus 8 MiB. Comparing from there catches pieces that were
    // lost, swapped or written to the wrong offset.
    uint64_t start = pattern->BytesSent() - 8u * MiB;
    size_t wrong = 0;
    for (size_t i = 0; i < buffer.size(); ++i)
        wrong += buffer[i] != VexaTest::PatternDevice::PatternByte(start + i) ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    // A bulk transfer stays one transfer, which the bus refuses above its cap.
    bus.ClearTrace();
    EXPECT_FALSE(device->BulkTransfer(0x81, buffer.data(), 8 * MiB, moved, 1000));
    EXPECT_EQ(bus.CountCalls(SimCallKind::BulkTransfer), 1);
}

TEST_F(USBDeviceLibUSBTest, ShutdownWaitsForATransferUnderWay)
{
    USBDeviceLibUSB* device = Pattern();
    // Holds the bulk transfer inside the bus. WaitEntered returns once the read has arrived there,
    // so Shutdown is started while a transfer is known to be under way; without the gate the read
    // could finish first and the test would show nothing.
    VexaSim::SimGate gate = bus.Gate({SimCallKind::BulkTransfer}, true);
    auto reading = std::async(std::launch::async, [device] {
        unsigned char data[64];
        return device->BulkRead(0x81, data, 64, 1000);
    });
    ASSERT_TRUE(gate.WaitEntered(1));
    auto stopping = std::async(std::launch::async, [device] { device->Shutdown(); });
    gate.Release();
    EXPECT_TRUE(reading.get());
    stopping.get();
    std::vector<SimCall> transfers = bus.Calls(SimCallKind::BulkTransfer);
    std::vector<SimCall> closes = bus.Calls(SimCallKind::Close);
    ASSERT_EQ(transfers.size(), 1u);
    ASSERT_EQ(closes.size(), 1u);
    // The transfer's end must come before the close in the bus's own call order, which does not
    // depend on how the threads report back.
    EXPECT_LT(transfers[0].endSeq, closes[0].seq) << "the handle closed under a transfer";
}

TEST_F(USBDeviceLibUSBTest, FailedTransfersAreLoggedOnlyWithTheSwitch)
{
    USBDeviceLibUSB* device = Pattern();
    VexaSim::SimFault failure;
    failure.match.kind = SimCallKind::BulkTransfer;
    // With -1 the fault does not run out, so all three transfers below fail. The first is made
    // with the switch off and logs nothing, which is why two lines are expected at the end and not
    // three.
    failure.times = -1;
    bus.InjectFault(failure);
    VexaTest::RecordingLog log;
    unsigned char data[64] = {};
    EXPECT_FALSE(device->BulkWrite(0x02, data, 64, 100));
    EXPECT_FALSE(log.Contains("BulkTransferError"));
    USBDeviceSettings::AllowDebugPrint = true;
    EXPECT_FALSE(device->BulkWrite(0x02, data, 64, 100));
    EXPECT_FALSE(device->BulkRead(0x81, data, 64, 100));
    // The log shows the handle as the low 32 bits of its address, read as a signed int. An address
    // ending in 80000000 hex would therefore appear as -2147483648, and the expected text has to
    // go through the same casts.
    const std::string expected = "BulkTransferError: 0 " +
        std::to_string(static_cast<int>(
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device->LibUSBDeviceHandle()))));
    EXPECT_EQ(log.Count(expected), 2u);
}

TEST_F(USBDeviceLibUSBTest, BridgeCommandsOfTheTwoLayersKeepSeriesOfTheirOwn)
{
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(0xF0C5, 0xDF29);
    int id = bus.Plug(bridge);
    USBDeviceLibUSB* exported = Make(id);
    libusb_device* pointer = bus.DevicePointer(id, context);
    libusb_device_descriptor descriptor{};
    ASSERT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
    VexaCore::LibUSBDeviceStandard camera(&usb, pointer, descriptor, "Zelk Camera 29",
                                          VexaCore::USBDeviceTypeZelk);
    ASSERT_TRUE(camera.Open());
    // Both counters belong to the process and earlier tests may have moved them, so the test notes
    // where each stands and checks the steps from there instead of fixed numbers.
    const uint32_t ours = USBDeviceSettings::BridgeSequence().Value();
    const uint32_t theirs = VexaCore::BridgeSequenceCounter::App().Value();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(exported->BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
        ASSERT_TRUE(camera.BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    }
    std::vector<VexaSim::SimBridgeCommand> commands = bridge->Commands();
    ASSERT_EQ(commands.size(), 6u);
    // The loop above alternates the layers, so the exported layer's commands sit at 0, 2, 4 and
    // the camera's at 1, 3, 5. A command carries the low 8 bits of its counter: a count of 256 is
    // sent as 0, hence the casts.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[2 * i].sequence, static_cast<uint8_t>(ours + i));
        EXPECT_EQ(commands[2 * i + 1].sequence, static_cast<uint8_t>(theirs + i));
    }
    camera.Shutdown();
}

} // namespace
