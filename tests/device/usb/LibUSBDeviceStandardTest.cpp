/*
 * Exercises LibUSBDeviceStandard against simulated devices and reads the bus's call trace to see
 * which libusb calls were made. The bridge form of BulkTransfer writes a 16-byte header with the
 * outgoing data behind it, then reads the answer length plus four bytes if an answer or a reply is
 * wanted. Its sequence numbers come from a counter shared by the devices, and bulk reads are split
 * at a process-wide limit, whose rounding has a test of its own. The fixture owns the device
 * objects that Make creates and drops them before their libusb context ends.
 */
#include "device/usb/LibUSBDeviceStandard.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "device/usb/BridgeSequenceCounter.h"
#include "device/usb/BulkReadLimit.h"
#include "device/usb/USBErrorEmpty.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/PatternDevice.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::BridgeSequenceCounter;
using VexaCore::BulkReadLimit;
using VexaCore::LibUSBDeviceStandard;
using VexaSim::SimBridgeCommand;
using VexaSim::SimCall;
using VexaSim::SimCallKind;
using VexaSim::SimFx2Bridge;
using Bytes = std::vector<uint8_t>;

namespace {

class LibUSBDeviceStandardTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(usb.Init(&context)); }
    // The device objects give back handles and references through usb, so they go before the
    // context is ended, and the bus fixture goes last.
    void TearDown() override
    {
        devices_.clear();
        usb.Exit(context);
        SimBusFixture::TearDown();
    }

    // Sets the USB version before plugging, so the descriptor read later carries it. Each call
    // overwrites lastDevice, so a test with two bridges has to use or save it in between.
    std::shared_ptr<SimFx2Bridge> Bridge(uint16_t product = 0xDF29, uint16_t bcdUSB = 0x0200)
    {
        auto bridge = std::make_shared<SimFx2Bridge>(0xF0C5, product);
        bridge->SetBcdUSB(bcdUSB);
        lastDevice = bus.Plug(bridge);
        return bridge;
    }

    // A device object over the simulated device, owned by the test.
    LibUSBDeviceStandard* Make(int device)
    {
        libusb_device* pointer = bus.DevicePointer(device, context);
        libusb_device_descriptor descriptor{};
        EXPECT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
        // Each call makes a new object, even for a device that already has one. Pointers handed
        // out stay valid while the vector grows, because it holds unique_ptrs.
        devices_.push_back(std::make_unique<LibUSBDeviceStandard>(
            &usb, pointer, descriptor, "Zelk Camera 29", VexaCore::USBDeviceTypeZelk));
        return devices_.back().get();
    }
    LibUSBDeviceStandard* Opened(int device)
    {
        LibUSBDeviceStandard* made = Make(device);
        EXPECT_TRUE(made->Open());
        return made;
    }

    // Writes and reads both appear as BulkTransfer calls, so the endpoint tells them apart; bridge
    // replies come in on 0x86.
    std::vector<SimCall> ReadsOn(uint8_t endpoint) const
    {
        std::vector<SimCall> reads;
        for (const SimCall& call : bus.Calls(SimCallKind::BulkTransfer))
            if (call.endpoint == endpoint)
                reads.push_back(call);
        return reads;
    }

    VexaSim::SimLibUSB usb{bus};
    libusb_context* context = nullptr;
    int lastDevice = 0;

private:
    std::vector<std::unique_ptr<LibUSBDeviceStandard>> devices_;
};

// Restores the bulk-read limit at the end of a test.
struct LimitGuard
{
    // The limit is static, so a value left behind would change how later tests split their reads.
    ~LimitGuard() { BulkReadLimit::Set(BulkReadLimit::Default); }
};

TEST_F(LibUSBDeviceStandardTest, TheBridgeCommandHeaderIsLittleEndianByteByByte)
{
    auto bridge = Bridge();
    LibUSBDeviceStandard* device = Opened(lastDevice);
    struct Row
    {
        uint8_t command;
        bool reply;
        uint8_t subCode;
        uint16_t value;
        uint16_t value2;
        Bytes out;
        uint32_t inLength;
        // In order: command, sequence, 0xFF or 0x00 for reply, sub code, value and value2 in two
        // bytes each, then answer length and data length in four bytes each.
        Bytes header;   // byte 1, the sequence number, is checked apart
    };
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i);
    // In the last row the 300 data bytes, 0x012C, go out as 2C 01 00 00 and the value 0xABCD as CD
    // AB. The third row shows that the flag byte follows reply alone: five answer bytes are wanted
    // and it is still 0x00.
    const std::vector<Row> rows = {
        {0x04, true, 0x00, 0x0000, 0x0001, {0x80, 0x56, 0x79, 0x6D, 0x12, 0x34}, 0,
         {0x04, 0, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00,
          0x00}},
        {0x09, false, 0x00, 0x0012, 0x3456, {}, 0,
         {0x09, 0, 0x00, 0x00, 0x12, 0x00, 0x56, 0x34, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        {0x03, false, 0xA2, 0xFFFF, 0x0001, {}, 5,
         {0x03, 0, 0x00, 0xA2, 0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        {0x06, true, 0x07, 0xABCD, 0x8000, big, 0x00010203,
         {0x06, 0, 0xFF, 0x07, 0xCD, 0xAB, 0x00, 0x80, 0x03, 0x02, 0x01, 0x00, 0x2C, 0x01, 0x00,
          0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.command));
        bridge->ClearCommands();
        // Read before the transfer, this is the number the next command will carry; the header
        // holds its low eight bits. That byte gets its own check and is then zeroed to match the
        // fixed row.
        uint32_t sequence = BridgeSequenceCounter::App().Value();
        std::vector<unsigned char> in(row.inLength + 1u);
        ASSERT_TRUE(device->BulkTransfer(row.command, row.reply, row.subCode, row.value,
                                         row.value2, row.out.data(), in.data(),
                                         static_cast<uint32_t>(row.out.size()), row.inLength,
                                         500));
        std::vector<SimBridgeCommand> commands = bridge->Commands();
        ASSERT_EQ(commands.size(), 1u);
        Bytes raw = commands[0].raw;
        ASSERT_EQ(raw.size(), 16 + row.out.size());
        EXPECT_EQ(raw[1], static_cast<uint8_t>(sequence));
        raw[1] = 0;
        EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 16), row.header);
        EXPECT_EQ(Bytes(raw.begin() + 16, raw.end()), row.out);
        EXPECT_EQ(commands[0].timeout, 500u);
    }
}

TEST_F(LibUSBDeviceStandardTest, TheReplyIsReadOnlyWhenWantedAndOnlyTheAnswerIsCopied)
{
    auto bridge = Bridge();
    LibUSBDeviceStandard* device = Opened(lastDevice);
    Bytes out = {1, 2, 3};

    // Neither answer nor reply: 16 + 3 bytes out, nothing read.
    ASSERT_TRUE(device->BulkTransfer(0x01, false, 0, 0, 0, out.data(), nullptr, 3, 0, 100));
    EXPECT_EQ(bridge->Commands().back().raw.size(), 19u);
    EXPECT_TRUE(ReadsOn(0x86).empty());

    // A reply without an answer: four bytes read, nothing copied.
    Bytes in(7, 0xEE);
    ASSERT_TRUE(device->BulkTransfer(0x01, true, 0, 0, 0, nullptr, in.data() + 1, 0, 0, 100));
    ASSERT_EQ(ReadsOn(0x86).size(), 1u);
    EXPECT_EQ(ReadsOn(0x86)[0].length, 4);
    EXPECT_EQ(in, Bytes(7, 0xEE));

    // Five answer bytes: nine read, bytes 1 to 5 copied and nothing around them.
    ASSERT_TRUE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data() + 1, 0, 5, 100));
    ASSERT_EQ(ReadsOn(0x86).size(), 2u);
    EXPECT_EQ(ReadsOn(0x86)[1].length, 9);
    EXPECT_EQ(in, (Bytes{0xEE, 0x10, 0x11, 0x12, 0x13, 0x14, 0xEE}));
    // The four extra bytes were fetched as well, so none are left to be taken for the start of a
    // later reply.
    EXPECT_EQ(bridge->QueuedReplyBytes(), 0);
}

TEST_F(LibUSBDeviceStandardTest, SequenceNumbersAreOneSeriesForAllDevicesAndWrap)
{
    auto first = Bridge(0xDF29);
    LibUSBDeviceStandard* a = Opened(lastDevice);
    auto second = Bridge(0xDF2B);
    LibUSBDeviceStandard* b = Opened(lastDevice);
    uint32_t start = BridgeSequenceCounter::App().Value();
    // The devices take turns, so a gets start, start + 2 and so on, and b the numbers in between.
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(a->BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
        ASSERT_TRUE(b->BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    }
    std::vector<SimBridgeCommand> onA = first->Commands();
    std::vector<SimBridgeCommand> onB = second->Commands();
    ASSERT_EQ(onA.size(), 150u);
    ASSERT_EQ(onB.size(), 150u);
    bool wrapped = false;
    for (uint32_t i = 0; i < 150; ++i) {
        EXPECT_EQ(onA[i].sequence, static_cast<uint8_t>(start + 2 * i));
        EXPECT_EQ(onB[i].sequence, static_cast<uint8_t>(start + 2 * i + 1));
        wrapped = wrapped || (i > 0 && onA[i].sequence < onA[i - 1].sequence);
    }
    EXPECT_TRUE(wrapped);   // 300 numbers cannot avoid the step from 255 to 0
    // The counter itself runs on past 255; just the byte in the header wraps.
    EXPECT_EQ(BridgeSequenceCounter::App().Value(), start + 300);
}

TEST_F(LibUSBDeviceStandardTest, AReplyInPiecesIsAssembled)
{
    auto bridge = Bridge();
    LibUSBDeviceStandard* device = Opened(lastDevice);
    bridge->SetReplyChunk(3);
    Bytes in(5);
    ASSERT_TRUE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data(), 0, 5, 100));
    EXPECT_EQ(in, (Bytes{0x10, 0x11, 0x12, 0x13, 0x14}));
    std::vector<SimCall> reads = ReadsOn(0x86);
    ASSERT_EQ(reads.size(), 3u);
    // Each piece brings 3 bytes, so the length still asked for goes 9, 6, 3. A short transfer
    // doesn't end the read.
    EXPECT_EQ(reads[0].length, 9);
    EXPECT_EQ(reads[1].length, 6);
    EXPECT_EQ(reads[2].length, 3);

    // A success with no data is followed by the next transfer.
    bridge->SetReplyChunk(0);
    bridge->ZeroLengthBeforeReply();
    ASSERT_TRUE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data(), 0, 5, 100));
    EXPECT_EQ(in, (Bytes{0x10, 0x11, 0x12, 0x13, 0x14}));
}

TEST_F(LibUSBDeviceStandardTest, FailedWritesAndReadsAreLoggedAndCounted)
{
    VexaTest::RecordingLog log;
    auto bridge = Bridge();
    LibUSBDeviceStandard* device = Opened(lastDevice);

    bridge->FailWrites(1, LIBUSB_ERROR_PIPE);
    Bytes in(5);
    EXPECT_FALSE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data(), 0, 5, 100));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"VexaDeviceLibUSBBase::BulkWrite Failed!"});
    // The command never went out, so no reply is waited for.
    EXPECT_TRUE(ReadsOn(0x86).empty());

    // Reply in threes, failing at its seventh byte: the bridge command fails ...
    log.Clear();
    bridge->SetReplyChunk(3);
    bridge->FailReplyAfter(7, LIBUSB_ERROR_TIMEOUT);
    EXPECT_FALSE(device->BulkTransfer(0x02, false, 0, 0, 0, nullptr, in.data(), 0, 5, 100));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"VexaDeviceLibUSBBase::BulkRead Failed!"});

    // ... and the read reports the six bytes before the failure plus the failing transfer's.
    Bytes command = {0x02, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(device->BulkWrite(0x04, command.data(), 16, 100));
    // Set again for this second reply. The transfers bring 3, 3 and 1 bytes, so moved ends at 7;
    // counting just the successful ones would give 6.
    bridge->FailReplyAfter(7, LIBUSB_ERROR_TIMEOUT);
    Bytes reply(9);
    int moved = -1;
    EXPECT_FALSE(device->BulkRead(0x86, reply.data(), 9, moved, 100));
    EXPECT_EQ(moved, 7);
}

TEST_F(LibUSBDeviceStandardTest, BuffersThatCannotBackTheLengthsAreRefusedWithoutTraffic)
{
    Bridge();
    LibUSBDeviceStandard* device = Opened(lastDevice);
    // Cleared after opening, so the empty trace below speaks for the two refusals alone: four
    // bytes to send from a null pointer and four to receive into one.
    bus.ClearTrace();
    Bytes in(4);
    EXPECT_FALSE(device->BulkTransfer(0x01, false, 0, 0, 0, nullptr, in.data(), 4, 0, 100));
    EXPECT_FALSE(device->BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 4, 100));
    EXPECT_TRUE(bus.Trace().empty());
}

TEST_F(LibUSBDeviceStandardTest, IdentityComesFromTheDescriptor)
{
    for (uint16_t bcdUSB : {0x0200, 0x0210, 0x0300, 0x0110}) {
        SCOPED_TRACE(bcdUSB);
        Bridge(0xDF29, bcdUSB);
        LibUSBDeviceStandard* device = Make(lastDevice);
        // An exact match: 0x0210 and 0x0300 don't count as USB 2, and neither does 0x0110. The
        // object is never opened here, so its identity needs no handle.
        EXPECT_EQ(device->IsUSB2(), bcdUSB == 0x0200);
        EXPECT_EQ(device->SerialNumber(), 3);   // the string index, not a text
        EXPECT_EQ(device->VID(), 0xF0C5);
        EXPECT_EQ(device->PID(), 0xDF29);
        EXPECT_STREQ(device->Name(), "Zelk Camera 29");
        EXPECT_EQ(device->Type(), VexaCore::USBDeviceTypeZelk);
        EXPECT_EQ(device->RawDevice(), bus.DevicePointer(lastDevice, context));
        EXPECT_EQ(device->Device(), device->RawDevice());
        EXPECT_TRUE(device->IsPresent());
    }
}

TEST_F(LibUSBDeviceStandardTest, OpenCloseAndAClosedDeviceThatReachesNothing)
{
    Bridge();
    LibUSBDeviceStandard* device = Make(lastDevice);
    bus.ClearTrace();
    unsigned char data[8] = {};
    // Starts at -1 so that the zeros checked after the failed calls must have been written by
    // them.
    int moved = -1;
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(device->SetConfiguration(1));
    EXPECT_FALSE(device->ClaimInterface(0));
    EXPECT_FALSE(device->ReleaseInterface(0));
    EXPECT_FALSE(device->SetInterfaceAltSetting(0, 1));
    EXPECT_EQ(device->ControlTransfer(0xC0, 1, 0, 0, data, 8, 100), LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_FALSE(device->BulkTransfer(0x86, data, 8, moved, 100));
    EXPECT_EQ(moved, 0);
    moved = -1;
    EXPECT_FALSE(device->BulkRead(0x86, data, 8, moved, 100));
    EXPECT_EQ(moved, 0);
    EXPECT_FALSE(device->BulkTransfer(0x01, false, 0, 0, 0, nullptr, nullptr, 0, 0, 100));
    // Closing a closed device succeeds without a libusb call. Further down the doubled Open and
    // Close behave alike, which the counts of one show.
    EXPECT_TRUE(device->Close());
    EXPECT_TRUE(bus.Trace().empty());

    EXPECT_TRUE(device->Open());
    EXPECT_TRUE(device->Open());
    EXPECT_EQ(bus.CountCalls(SimCallKind::Open), 1);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(device->SetConfiguration(1));
    EXPECT_TRUE(device->ClaimInterface(0));
    EXPECT_TRUE(device->SetInterfaceAltSetting(0, 1));
    EXPECT_TRUE(device->ReleaseInterface(0));
    EXPECT_TRUE(device->Close());
    EXPECT_TRUE(device->Close());
    EXPECT_EQ(bus.CountCalls(SimCallKind::Close), 1);
    EXPECT_FALSE(device->IsOpen());

    // A device whose open fails stays closed.
    VexaSim::SimFault refuse;
    refuse.match.kind = SimCallKind::Open;
    refuse.code = LIBUSB_ERROR_ACCESS;
    bus.InjectFault(refuse);
    EXPECT_FALSE(device->Open());
    EXPECT_FALSE(device->IsOpen());
}

TEST_F(LibUSBDeviceStandardTest, ControlWriteIsAVendorRequestWithoutTimeLimit)
{
    auto pattern = std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0xDFC1);
    int accepting = bus.Plug(pattern);
    Bridge();
    int stalling = lastDevice;
    unsigned char data[4] = {1, 2, 3, 4};
    // PatternDevice accepts the request and the bridge refuses it, yet both calls must send the
    // same transfer. 0x40 marks a vendor request from host to device, and in libusb a timeout of 0
    // means no limit.
    EXPECT_TRUE(Opened(accepting)->ControlWrite(0xA0, 0xE600, 0, data, 4));
    EXPECT_FALSE(Opened(stalling)->ControlWrite(0xA0, 0xE600, 0, data, 4));
    std::vector<SimCall> calls = bus.Calls(SimCallKind::ControlTransfer);
    ASSERT_EQ(calls.size(), 2u);
    for (const SimCall& call : calls) {
        EXPECT_EQ(call.requestType, 0x40);
        EXPECT_EQ(call.request, 0xA0);
        EXPECT_EQ(call.value, 0xE600);
        EXPECT_EQ(call.index, 0);
        EXPECT_EQ(call.length, 4);
        EXPECT_EQ(call.timeout, 0u);
    }
}

TEST_F(LibUSBDeviceStandardTest, TheSameDeviceIsTheSameLibusbDevice)
{
    Bridge(0xDF29);
    int first = lastDevice;
    Bridge(0xDF2B);
    LibUSBDeviceStandard* a = Make(first);
    LibUSBDeviceStandard* again = Make(first);
    LibUSBDeviceStandard* b = Make(lastDevice);
    // The libusb device pointers are compared, not the objects' addresses, which is why
    // UpdateDevice below makes b the same as a.
    EXPECT_TRUE(a->IsTheSameAs(again));
    EXPECT_FALSE(a->IsTheSameAs(b));
    EXPECT_FALSE(a->IsTheSameAs(nullptr));
    b->UpdateDevice(a->RawDevice());   // references are not touched by this
    EXPECT_TRUE(a->IsTheSameAs(b));
    // b needs its own pointer back before it is deleted. Deletion gives up a reference on the
    // pointer held then, so a's device would lose one too many and b's would keep one.
    b->UpdateDevice(bus.DevicePointer(lastDevice, context));
}

TEST_F(LibUSBDeviceStandardTest, ShutdownAndDeleteGiveBackHandleAndReference)
{
    Bridge();
    libusb_device* pointer = bus.DevicePointer(lastDevice, context);
    // One reference exists before any device object; the object adds a second and the open handle
    // a third. Shutdown gives back two, and neither a second Shutdown nor the destructor may take
    // more.
    EXPECT_EQ(bus.ReferenceCount(pointer), 1);
    {
        libusb_device_descriptor descriptor{};
        ASSERT_TRUE(usb.GetDeviceDescriptor(pointer, &descriptor));
        LibUSBDeviceStandard device(&usb, pointer, descriptor, "", VexaCore::USBDeviceTypeZelk);
        EXPECT_EQ(bus.ReferenceCount(pointer), 2);
        ASSERT_TRUE(device.Open());
        EXPECT_EQ(bus.ReferenceCount(pointer), 3);
        device.Shutdown();
        EXPECT_EQ(bus.ReferenceCount(pointer), 1);
        EXPECT_FALSE(device.IsOpen());
        device.Shutdown();   // nothing more to give back
        EXPECT_EQ(bus.ReferenceCount(pointer), 1);
    }
    {
        // Without a Shutdown before it, the delete itself has to close the handle and give up the
        // reference. A null name becomes an empty string.
        auto device = std::make_unique<LibUSBDeviceStandard>(&usb, pointer,
                                                             libusb_device_descriptor{}, nullptr,
                                                             VexaCore::USBDeviceTypeZelk);
        EXPECT_STREQ(device->Name(), "");
        ASSERT_TRUE(device->Open());
        device.reset();
        EXPECT_EQ(bus.ReferenceCount(pointer), 1);
    }
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
}

TEST_F(LibUSBDeviceStandardTest, ABulkReadIsSplitAtTheReadLimitAndArrivesWhole)
{
    LimitGuard guard;
    auto pattern = std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0xDFC1);
    LibUSBDeviceStandard* device = Opened(bus.Plug(pattern));
    constexpr int MiB = 1024 * 1024;
    // The default limit of 4 MiB is above this cap of 1 MiB, so the first transfer already fails
    // and moved is 0. With the limit at 1 MiB the same read becomes eight transfers.
    bus.SetBulkTransferCap(MiB);
    bus.ClearTrace();

    // Above the bus's cap a single transfer is refused and nothing moves.
    std::vector<unsigned char> buffer(8 * MiB);
    int moved = -1;
    EXPECT_FALSE(device->BulkRead(0x81, buffer.data(), 8 * MiB, moved, 1000));
    EXPECT_EQ(moved, 0);

    BulkReadLimit::Set(MiB);
    bus.ClearTrace();
    ASSERT_TRUE(device->BulkRead(0x81, buffer.data(), 8 * MiB, moved, 1000));
    EXPECT_EQ(moved, 8 * MiB);
    std::vector<SimCall> reads = bus.Calls(SimCallKind::BulkTransfer);
    EXPECT_EQ(reads.size(), 8u);
    for (const SimCall& read : reads)
        EXPECT_LE(read.length, MiB);
    // The stream position of the buffer's first byte. Comparing each byte with its position
    // reveals lost, repeated or swapped pieces, and counting the misses gives one failure instead
    // of up to 8388608.
    uint64_t start = pattern->BytesSent() - 8u * MiB;
    size_t wrong = 0;
    for (size_t i = 0; i < buffer.size(); ++i)
        wrong += buffer[i] != VexaTest::PatternDevice::PatternByte(start + i) ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
}

TEST(BulkReadLimit, RoundsDownToWholePacketsAndNeverBelowOne)
{
    LimitGuard guard;
    // Expects the default, so a test that changes the limit has to put it back.
    EXPECT_EQ(BulkReadLimit::Get(), 4 * 1024 * 1024);
    // Values are cut to a multiple of 1024 with 1024 as the floor: 4097 gives 4096, 66559 gives
    // 65536, 66560 stays, and 1000, 0 and -5 are raised to 1024.
    const std::vector<std::pair<int, int>> rows = {
        {1024 * 1024, 1024 * 1024},
        {1000, 1024},
        {1024, 1024},
        {512, 1024},
        {100, 1024},
        {0, 1024},
        {-5, 1024},
        {1536, 1024},
        {4097, 4096},
        {65536 + 512, 65536},
        {65536 + 1023, 65536},
        {65536 + 1024, 65536 + 1024},
    };
    for (auto [asked, kept] : rows) {
        BulkReadLimit::Set(asked);
        EXPECT_EQ(BulkReadLimit::Get(), kept) << asked;
    }
}

TEST(USBErrorEmpty, NeverRecoversAndIgnoresErrors)
{
    VexaCore::IUSBError& none = VexaCore::USBErrorEmpty::App;
    EXPECT_FALSE(none.USBRecoverFromError(true));
    EXPECT_FALSE(none.USBRecoverFromError(false));
    // There is no result to check; the call just has to return.
    none.SetUSBError(1);
}

} // namespace
