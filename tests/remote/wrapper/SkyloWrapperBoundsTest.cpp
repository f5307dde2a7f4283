// Replies sized by the peer never write past the caller's buffer or read past the payload: a
// counted item that does not fit whole, or a reply shorter than its layout, is no reply. The
// buffers are heap blocks of exactly their documented size, so AddressSanitizer catches a single
// byte too many.
#include "remote/wrapper/SkyloWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/common/HeapBlock.h"
#include "support/net/RawPeer.h"
#include "support/remote/SkyloWrapperFixture.h"

using VexaCore::ISkyloWrapper;
using VexaCore::SkyloWrapper;
using VexaSim::SimRemoteCall;
using VexaTest::HeapBlock;
using VexaTest::RawBytes;
namespace Raw = VexaTest::Raw;

namespace {

// Eight different bytes, so a mix-up of halves or byte order shows. The requests carry the low
// four, lowest first: 88 77 66 55.
void* const h = reinterpret_cast<void*>(0x1122334455667788ULL);
// Includes the terminating zero, so the longest text that fits is one character shorter.
constexpr int Capacity = ISkyloWrapper::TextCapacity;

// Runs the real wrapper against a service whose replies each test writes by hand, so a count can
// disagree with the bytes that follow it. Expected refusals look alike: result 7 or false, a count
// of 0 and a buffer that keeps its fill.
class SkyloWrapperBoundsTest : public VexaTest::SkyloWrapperFixture
{
protected:
    void SetUp() override
    {
        SkyloWrapperFixture::SetUp();
        StartService();
    }

    // Replaces the service's reply to one method, so a test can call it again before the next
    // operation.
    void Answer(int method, RawBytes payload)
    {
        // The payload is captured by value because the handler runs later, when the caller's
        // temporary is gone. An empty payload is still an engaged optional: a reply of zero bytes.
        Service().SetHandler(method,
                             [payload](const SimRemoteCall&) { return std::optional(payload); });
    }

    // A text item: the count, then the characters (count may lie).
    static RawBytes TextItem(int32_t count, const std::string& characters)
    {
        // TextItem(3, "abc") gives 03 00 00 00 61 62 63. No terminator travels; the wrapper has to
        // add it.
        return Raw::Concat({Raw::Int32(count), Raw::Text(characters)});
    }
};

// The five text outputs, each with the bytes its layout puts before the text.
struct TextOperation
{
    const char* name;
    int method;
    // One flag byte for the bool operations, nothing for LastStartTime, and result plus type (8
    // bytes) for the filter wheel ones. All of them report success, so a failure can come from the
    // text item alone.
    RawBytes before;
    // Calls the operation into text; answers whether it reported success (result 0 for the
    // int operations).
    std::function<bool(ISkyloWrapper&, char*)> call;
};

// The method numbers must match those the wrapper sends, or the prepared reply is never used.
const TextOperation TextOperations[] = {
    {"DeviceName", 205, {1}, [](ISkyloWrapper& w, char* t) { return w.DeviceName(1, t); }},
    {"DeviceSerial", 206, {1}, [](ISkyloWrapper& w, char* t) { return w.DeviceSerial(1, t); }},
    {"LastStartTime", 512, {}, [](ISkyloWrapper& w, char* t) { return w.LastStartTime(h, t); }},
    {"EFWGetDeviceDetails", 1004, Raw::Concat({Raw::Int32(0), Raw::Int32(2)}),
     [](ISkyloWrapper& w, char* t) {
         CORVANEFWTYPE type = CORVAN_EFW_HID;
         return w.EFWGetDeviceDetails(1, &type, t) == 0;
     }},
    {"EFWGetDetails", 1008, Raw::Concat({Raw::Int32(0), Raw::Int32(2)}),
     [](ISkyloWrapper& w, char* t) {
         CORVANEFWTYPE type = CORVAN_EFW_HID;
         return w.EFWGetDetails(h, &type, t) == 0;
     }},
};

// Runs each of the five operations against four text items, with a fresh buffer every time.
TEST_F(SkyloWrapperBoundsTest, TextsFitTheirHundredBytesWholeOrAreRefused)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    // 99 characters and the terminator fill the 100 bytes exactly.
    const std::string ninetyNine(99, 'n');
    struct Case
    {
        const char* name;
        RawBytes item;
        // Success expected from the call; on a refusal the text must also read as empty.
        bool ok;
        std::string text;
    };
    // 100 characters would need 101 bytes. A count of -1 would turn huge if taken as unsigned. A
    // count of 10 over 3 characters would read 7 bytes past the payload.
    const Case cases[] = {
        {"99 characters", TextItem(99, ninetyNine), true, ninetyNine},
        {"100 characters", TextItem(100, ninetyNine + "n"), false, ""},
        {"count -1", TextItem(-1, "abc"), false, ""},
        {"count 10 with 3 characters", TextItem(10, "abc"), false, ""},
    };
    for (const TextOperation& operation : TextOperations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(operation.name) + ": " + c.name);
            Answer(operation.method, Raw::Concat({operation.before, c.item}));
            // The fill holds no zero, so a missing terminator makes the string comparison run off
            // the block, and an empty text proves that the wrapper wrote one.
            HeapBlock<char> text(Capacity, 'x');
            EXPECT_EQ(operation.call(wrapper, text.get()), c.ok);
            EXPECT_EQ(std::string(text.get()), c.text);
        }
    }
}

// This ImageBuffer takes no capacity, so its bound is what the last GetImageData reported: 2 ×
// width × height bytes, or none. The steps share one wrapper and depend on their order.
TEST_F(SkyloWrapperBoundsTest, TheImageCopyIsBoundedByTheLastImageData)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    const RawBytes sixteen(16, 0xAB);
    // Sets the next image reply, with the announced count and the bytes really sent given
    // separately.
    auto image = [&](int32_t count, size_t present) {
        Answer(510, Raw::Concat({Raw::Int32(count), RawBytes(present, 0xAB)}));
    };

    // None before GetImageData: nothing is copied, whatever comes.
    HeapBlock<unsigned char> none(16, 0xEE);
    // A value no reply produces, so the 0 expected below must have been written by the call.
    int count = -5;
    image(16, 16);
    wrapper.ImageBuffer(h, &count, none.get());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(RawBytes(none.get(), none.get() + 16), RawBytes(16, 0xEE));

    // GetImageData 4 × 2: room for 2 × 4 × 2 = 16 bytes.
    Answer(509,
           Raw::Concat({Raw::Int32(0), Raw::Int32(0), Raw::Int32(0), Raw::Int32(4), Raw::Int32(2),
                        Raw::Int32(1), Raw::Int32(1)}));
    int x, y, width, height, binX, binY;
    // Fatal on failure, because width and height size the next buffer.
    ASSERT_EQ(wrapper.GetImageData(h, &x, &y, &width, &height, &binX, &binY), 0);
    // Widened before multiplying, so the product is computed in size_t: 2 × 4 × 2 = 16.
    HeapBlock<unsigned char> buffer(2 * static_cast<size_t>(width) * height, 0xEE);
    image(16, 16);
    wrapper.ImageBuffer(h, &count, buffer.get());
    EXPECT_EQ(count, 16);
    EXPECT_EQ(RawBytes(buffer.get(), buffer.get() + 16), sixteen);

    // Has the 16 bytes the bound allows, so copying 17 would be caught as an overrun.
    HeapBlock<unsigned char> untouched(16, 0xEE);
    count = -5;
    // The reply is complete in itself; it is refused just for being one byte over the bound, and
    // it is not cut down to 16.
    image(17, 17);
    wrapper.ImageBuffer(h, &count, untouched.get());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(RawBytes(untouched.get(), untouched.get() + 16), RawBytes(16, 0xEE));

    // An image data reply that does not come sizes the copy to nothing again.
    Answer(509, {});
    // 7 is the result for no usable reply. The earlier bound of 16 must go with it, or the next
    // copy would still be let through.
    EXPECT_EQ(wrapper.GetImageData(h, &x, &y, &width, &height, &binX, &binY), 7);
    image(16, 16);
    wrapper.ImageBuffer(h, &count, untouched.get());
    EXPECT_EQ(count, 0);
}

// Here the bound is the capacity argument. GetImageData is never called, yet 16 bytes into 16
// succeed, so this overload doesn't depend on it.
TEST_F(SkyloWrapperBoundsTest, TheImageCopyWithACapacityTakesOnlyAWholeImageThatFits)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    struct Case
    {
        const char* name;
        int32_t count;
        size_t present;
        int capacity;
        int copied;
    };
    // Each refusal has one cause: a buffer one byte short, a payload one byte short, or a negative
    // count. An empty image copies nothing either.
    const Case cases[] = {
        {"16 into 16", 16, 16, 16, 16},
        {"16 into 15", 16, 16, 15, 0},
        {"count 16 with 15 bytes present", 16, 15, 16, 0},
        {"count -1", -1, 16, 16, 0},
        {"nothing", 0, 0, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(510, Raw::Concat({Raw::Int32(c.count), RawBytes(c.present, 0xAB)}));
        HeapBlock<unsigned char> buffer(static_cast<size_t>(c.capacity), 0xEE);
        int count = -5;
        wrapper.ImageBuffer(h, &count, buffer.get(), c.capacity);
        EXPECT_EQ(count, c.copied);
        // The whole buffer must be one value, so a partial copy, which would mix AB and EE, fails
        // too.
        const unsigned char expected = c.copied > 0 ? 0xAB : 0xEE;
        EXPECT_EQ(RawBytes(buffer.get(), buffer.get() + c.capacity),
                  RawBytes(static_cast<size_t>(c.capacity), expected));
    }
}

// The service's own result is 0 in all these replies, so a 7 can come just from the wrapper
// rejecting the counted item.
TEST_F(SkyloWrapperBoundsTest, OptionDataAndColumnsBeyondTheirRoomAreNoReply)
{
    SkyloWrapper& wrapper = ConnectedWrapper();

    // Option data: 9 bytes for a buffer of 8.
    Answer(702, Raw::Concat({Raw::Int32(0), Raw::Int32(9), RawBytes(9, 0xAB)}));
    HeapBlock<unsigned char> data(8, 0xEE);
    int actual = -5;
    EXPECT_EQ(wrapper.CameraSpecificOptionGetData(h, 1, data.get(), 8, actual), 7);
    // The size output is cleared on a refusal, so a caller that ignores the result sees no data.
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(RawBytes(data.get(), data.get() + 8), RawBytes(8, 0xEE));
    // 8 fit.
    Answer(702, Raw::Concat({Raw::Int32(0), Raw::Int32(8), RawBytes(8, 0xAB)}));
    EXPECT_EQ(wrapper.CameraSpecificOptionGetData(h, 1, data.get(), 8, actual), 0);
    EXPECT_EQ(actual, 8);
    EXPECT_EQ(RawBytes(data.get(), data.get() + 8), RawBytes(8, 0xAB));

    // Columns: 1001 for the room of 1000, a negative count, and 1000 that fit.
    struct Case
    {
        const char* name;
        int32_t n;
        size_t present;
        int result;
        int count;
    };
    // The 1001 columns are all present, so the room alone refuses them. With 3 announced and 2
    // present, not even the 2 are delivered.
    const Case cases[] = {
        {"1001 columns", 1001, 1001, 7, 0},
        {"n -1", -1, 0, 7, 0},
        {"n 3 with 2 present", 3, 2, 7, 0},
        {"1000 columns", 1000, 1000, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawBytes reply = Raw::Concat({Raw::Int32(0), Raw::Int32(c.n)});
        for (size_t i = 0; i < c.present; ++i) {
            // A column takes four bytes in the reply but two in the output. Bit 16 is set to show
            // that the upper half is dropped: 0x10000 + 999 is 0x103E7, stored as 0x03E7, which is
            // 999.
            const RawBytes column = Raw::Int32(static_cast<int32_t>(0x10000 + i));
            reply.insert(reply.end(), column.begin(), column.end());
        }
        Answer(802, reply);
        HeapBlock<unsigned short> columns(ISkyloWrapper::ColumnCapacity, 0xEEEE);
        int n = -5;
        EXPECT_EQ(wrapper.GetColumnRepairColumns(h, &n, columns.get()), c.result);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(columns[0], c.count > 0 ? 0x0000 : 0xEEEE) << "low 16 bits only";
        // The last slot of the room: it holds 999 when all 1000 columns arrived, and the fill
        // otherwise.
        EXPECT_EQ(columns[999], c.count > 0 ? 999 : 0xEEEE);
    }
}

// The layout is 112 bytes: the result and seven 4-byte fields (32), then two 40-byte texts (80).
TEST_F(SkyloWrapperBoundsTest, APropertiesReplyOfOneByteLessThanItsRecordLeavesTheRecord)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    Answer(303, RawBytes(111, 0xAB));
    // Allocated on its own, so a write past the record is caught.
    auto* record = new CORVANPROPERTIES{};
    record->Width = -5;
    EXPECT_EQ(wrapper.Properties(h, record), 7);
    // Unlike plain int outputs, which become 0 without a reply, the record is left as it was.
    EXPECT_EQ(record->Width, -5);
    // Zeros throughout give result 0 and turn Width from -5 to 0, which shows that the record is
    // now filled.
    Answer(303, RawBytes(112, 0));
    EXPECT_EQ(wrapper.Properties(h, record), 0);
    EXPECT_EQ(record->Width, 0);
    delete record;
}

// A null scalar output is skipped and the service's result still comes back. A null buffer for a
// counted item makes the whole reply unusable.
TEST_F(SkyloWrapperBoundsTest, NullOutputsAreNeverWritten)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    // Full replies for every operation with outputs (the cameras answer a handle of nothing
    // with result 1 and zeros in every position).
    EXPECT_EQ(wrapper.DeviceGetVIDPID(0, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.CameraSerial(h, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.ColourProperties(h, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.Properties(h, nullptr), 1);
    EXPECT_EQ(wrapper.CameraConnectionState(h, nullptr), 1);
    EXPECT_EQ(wrapper.GetBin(h, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.GetSubframe(h, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.GetEightBitMode(h, nullptr), 1);
    EXPECT_EQ(wrapper.GetImageData(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.EFWGetPosition(h, nullptr, nullptr), 1);
    EXPECT_EQ(wrapper.CoolingInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // Answered by the wrapper itself, hence 0 and not the service's 1.
    EXPECT_EQ(wrapper.CanInteractWithEEPROM(h, nullptr), 0);
    wrapper.ImageBuffer(h, nullptr, nullptr);
    wrapper.ImageBuffer(h, nullptr, nullptr, 100);

    // Texts and counted items need a buffer: without one the item cannot fit.
    Answer(205, Raw::Concat({{1}, TextItem(3, "abc")}));
    // The flag byte says true, but the text has nowhere to go, so the answer is false.
    EXPECT_FALSE(wrapper.DeviceName(1, nullptr));
    Answer(1004, Raw::Concat({Raw::Int32(0), Raw::Int32(2), TextItem(3, "abc")}));
    EXPECT_EQ(wrapper.EFWGetDeviceDetails(1, nullptr, nullptr), 7);
    Answer(510, Raw::Concat({Raw::Int32(4), RawBytes(4, 0xAB)}));
    int count = -5;
    wrapper.ImageBuffer(h, &count, nullptr, 100);
    EXPECT_EQ(count, 0);
    // A negative capacity is no room as well, and the count is still written.
    wrapper.ImageBuffer(h, &count, nullptr, -1);
    EXPECT_EQ(count, 0);
    Answer(802, Raw::Concat({Raw::Int32(0), Raw::Int32(1), Raw::Int32(5)}));
    EXPECT_EQ(wrapper.GetColumnRepairColumns(h, nullptr, nullptr), 7);
    Answer(702, Raw::Concat({Raw::Int32(0), Raw::Int32(1), {7}}));
    int actual = -5;
    EXPECT_EQ(wrapper.CameraSpecificOptionGetData(h, 1, nullptr, 8, actual), 7);
    EXPECT_EQ(actual, 0);
}

// A result of 1 alone could also come from the service, so the empty record of requests is what
// proves that the wrapper refused these itself.
TEST_F(SkyloWrapperBoundsTest, BadCallerInputAnswersOneAndSendsNothing)
{
    SkyloWrapper& wrapper = ConnectedWrapper();
    unsigned char data[3] = {1, 2, 3};
    unsigned short columns[2] = {1, 2};
    int actual = -5;
    EXPECT_EQ(wrapper.SetColumnRepairColumns(h, -1, columns), 1);
    EXPECT_EQ(wrapper.SetColumnRepairColumns(h, 2, nullptr), 1);
    EXPECT_EQ(wrapper.CameraSpecificOptionSetData(h, 1, nullptr, 3), 1);
    EXPECT_EQ(wrapper.CameraSpecificOptionSetData(h, 1, data, -1), 1);
    EXPECT_EQ(wrapper.CameraSpecificOptionGetData(h, 1, data, -1, actual), 1);
    // Cleared even though the call was refused before sending.
    EXPECT_EQ(actual, 0);
    EXPECT_TRUE(Sent().empty());

    // No columns and no data are fine: the handle and a zero count go (and the service
    // answers 1 for a handle of nothing).
    EXPECT_EQ(wrapper.SetColumnRepairColumns(h, 0, nullptr), 1);
    EXPECT_EQ(wrapper.CameraSpecificOptionSetData(h, 1, nullptr, 0), 1);
    const auto sent = Sent();
    // Fatal on failure, because both entries are indexed below.
    ASSERT_EQ(sent.size(), 2u);
    // The method and the payload length, four bytes each, lowest byte first: 0x0321 is 801, then
    // 8.
    EXPECT_EQ(Raw::ToHex(RawBytes(sent[0].raw.begin() + 5, sent[0].raw.begin() + 13)),
              "21 03 00 00 08 00 00 00");
    EXPECT_EQ(Raw::ToHex(sent[0].payload), "88 77 66 55 00 00 00 00");
    // Handle (4 bytes), option 1 (2 bytes) and size 0 (4 bytes), ten bytes in all.
    EXPECT_EQ(Raw::ToHex(sent[1].payload), "88 77 66 55 01 00 00 00 00 00");
}

}   // namespace
