/*
 * Pins down what FX3Device puts on the control pipe and how it treats the answers. A table runs
 * each operation once and compares the transfers recorded by the simulated camera, field by field.
 * The remaining tests load values or force failures, then check word order, results, untouched
 * outputs and log lines. A value read takes two transfers, a send of the value's number with 0x92
 * and a receive with 0x91, and a failed send ends it.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Camera;
using VexaTest::WireBytes;
using FX3DeviceTest = VexaTest::SimFx3DeviceFixture;

namespace {

// These are USB request type bytes for a vendor request addressed to the device. Bit 7 gives the
// direction and is set when data flows to the host.
constexpr uint8_t Out = 0x40;
constexpr uint8_t In = 0xC0;

struct Expected
{
    uint8_t type;
    uint8_t request;
    std::optional<WireBytes> data;   // OUT data; IN answers are not compared
    // Bytes sent for an OUT transfer, bytes asked for in an IN transfer.
    uint16_t length;
    unsigned int timeout;
};

// Describes an OUT transfer whose length follows from its data. The default time-out suits the
// rows here except VendorRequestA1, which expects 100.
Expected Send(uint8_t request, WireBytes data, unsigned int timeout = 200)
{
    // The size is taken before the move: the braces below are evaluated left to right, so data
    // would already be moved from when the length is reached.
    uint16_t length = static_cast<uint16_t>(data.size());
    return {Out, request, std::move(data), length, timeout};
}

// Leaving the data empty as an optional, not as an empty vector, is what makes the loop skip the
// byte comparison.
Expected Receive(uint8_t request, uint16_t length)
{
    return {In, request, std::nullopt, length, 200};
}

// One operation with its expected return value and its transfers in order. An empty list means
// that the operation must send nothing.
struct WireRow
{
    const char* name;
    std::function<bool(FX3Device&)> run;
    bool result;
    std::vector<Expected> controls;
};

} // namespace

TEST_F(FX3DeviceTest, EveryOperationSendsItsControlTransfers)
{
    static const unsigned char raw[] = {0xA1, 0xB2, 0xC3};
    static const unsigned char eepromWrite[] = {0x10, 0x00, 0x01, 0x00, 0x5A};
    // Nine bytes long so that the refused call with n=9 still points at a real buffer of that
    // size; the n=8 row sends the first eight.
    static const unsigned char nine[9] = {};
    // Words go out low byte first, the command number before its arguments. SendCommand32(0x310,
    // 1500) therefore sends 10 03 and then DC 05 00 00, as 1500 is 0x05DC, and -2 becomes FE FF FF
    // FF. SendCommandBytes takes eight bytes at most, and nine are refused before a transfer is
    // made. VendorOut(0x193) appears as request 0x93, the low byte of its argument.
    const std::vector<WireRow> rows = {
        {"SendCommand()", [](FX3Device& d) { return d.SendCommand(8); }, true,
         {Send(0x90, {0x08, 0x00})}},
        {"SendCommand(1)", [](FX3Device& d) { return d.SendCommand(8, 1); }, true,
         {Send(0x90, {0x08, 0x00, 0x01, 0x00})}},
        {"SendCommand(2)", [](FX3Device& d) { return d.SendCommand(0x102, 0x304, 0x506); }, true,
         {Send(0x90, {0x02, 0x01, 0x04, 0x03, 0x06, 0x05})}},
        {"SendCommand(3)", [](FX3Device& d) { return d.SendCommand(7, 1, 2, 0xFFFF); }, true,
         {Send(0x90, {0x07, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF})}},
        {"SendCommand(4)", [](FX3Device& d) { return d.SendCommand(7, 1, 2, 3, 0xABCD); }, true,
         {Send(0x90, {0x07, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xCD, 0xAB})}},
        {"SendCommand32", [](FX3Device& d) { return d.SendCommand32(0x310, 1500); }, true,
         {Send(0x90, {0x10, 0x03, 0xDC, 0x05, 0x00, 0x00})}},
        {"SendCommand32 negative", [](FX3Device& d) { return d.SendCommand32(1, -2); }, true,
         {Send(0x90, {0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF})}},
        {"SendCommandBytes n=0", [](FX3Device& d) { return d.SendCommandBytes(5, 0, nullptr); },
         true, {Send(0x90, {0x05, 0x00})}},
        {"SendCommandBytes n=3", [](FX3Device& d) { return d.SendCommandBytes(5, 3, raw); }, true,
         {Send(0x90, {0x05, 0x00, 0xA1, 0xB2, 0xC3})}},
        {"SendCommandBytes n=8", [](FX3Device& d) { return d.SendCommandBytes(5, 8, nine); },
         true, {Send(0x90, {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})}},
        {"SendCommandBytes n=9", [](FX3Device& d) { return d.SendCommandBytes(5, 9, nine); },
         false, {}},
        {"GetValue(1)", [](FX3Device& d) { uint16_t a; return d.GetValue(0x12, a); }, true,
         {Send(0x92, {0x12, 0x00}), Receive(0x91, 2)}},
        {"GetValue(2)", [](FX3Device& d) { uint16_t a, b; return d.GetValue(0x12, a, b); }, true,
         {Send(0x92, {0x12, 0x00}), Receive(0x91, 4)}},
        {"GetValue(3)",
         [](FX3Device& d) { uint16_t a, b, c; return d.GetValue(0x12, a, b, c); }, true,
         {Send(0x92, {0x12, 0x00}), Receive(0x91, 6)}},
        {"GetValue(4)",
         [](FX3Device& d) { uint16_t a, b, c, e; return d.GetValue(0x1234, a, b, c, e); }, true,
         {Send(0x92, {0x34, 0x12}), Receive(0x91, 8)}},
        {"GetValue32", [](FX3Device& d) { uint32_t a; return d.GetValue32(0x12, a); }, true,
         {Send(0x92, {0x12, 0x00}), Receive(0x91, 4)}},
        {"GetFlag", [](FX3Device& d) { bool f; return d.GetFlag(0x12, f); }, true,
         {Send(0x92, {0x12, 0x00}), Receive(0x91, 2)}},
        {"GetValueBytes",
         [](FX3Device& d) { unsigned char b[5]; return d.GetValueBytes(0x15, 5, b); }, true,
         {Send(0x92, {0x15, 0x00}), Receive(0x91, 5)}},
        {"VendorOut 0x193", [](FX3Device& d) { return d.VendorOut(0x193, eepromWrite, 5); },
         true, {Send(0x93, {0x10, 0x00, 0x01, 0x00, 0x5A})}},
        {"VendorIn 0xC2", [](FX3Device& d) { unsigned char b[12]; return d.VendorIn(0xC2, b, 12); },
         true, {Receive(0xC2, 12)}},
        {"VendorRequestA1", [](FX3Device& d) { return d.VendorRequestA1(); }, true,
         {Send(0xA1, {}, 100)}},
        {"ResetFPGA", [](FX3Device& d) { return d.ResetFPGA(); }, true, {Send(0x31, {})}},
        {"ExchangeValue", [](FX3Device& d) { uint16_t v; return d.ExchangeValue(7, v); }, true,
         {Send(0x90, {0x22, 0x08, 0x07, 0x00}), Send(0x92, {0x22, 0x08}), Receive(0x91, 2)}},
        {"GetDebugInfo", [](FX3Device& d) { int n; return d.GetDebugInfo(n) != nullptr; }, true,
         {Receive(0xB1, 40)}},
        {"GetDebugBlock", [](FX3Device& d) { int n; return d.GetDebugBlock(n) != nullptr; }, true,
         {Receive(0xC1, 32)}},
        {"GetDebugBuffer", [](FX3Device& d) { int n; return d.GetDebugBuffer(n) != nullptr; },
         true, {Receive(0xC3, 4096)}},
        {"GetDebugCounters",
         [](FX3Device& d) {
             // This row is judged by its transfer alone; the constant true fills the result
             // column.
             uint32_t a, b, c, e;
             d.GetDebugCounters(a, b, c, e);
             return true;
         },
         true, {Receive(0xC4, 16)}},
        {"error reports Print",
         [](FX3Device& d) {
             // The 260 bytes asked for are 26 records of ten bytes each: two 32-bit values and one
             // 16-bit value.
             d.GetErrorReports()->Print();
             return true;
         },
         true, {Receive(0xB2, 260)}},
    };

    for (const WireRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the transfers of the previous row, so the count below covers this row only.
        Camera().ClearControls();
        EXPECT_EQ(row.run(*fx3), row.result);
        std::vector<SimFx3Camera::ControlRecord> seen = Camera().Controls();
        // Must stop the test on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(seen.size(), row.controls.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& want = row.controls[i];
            EXPECT_EQ(seen[i].requestType, want.type);
            EXPECT_EQ(seen[i].request, want.request);
            // No operation in the table uses the value or index field of the setup packet; command
            // numbers travel in the data.
            EXPECT_EQ(seen[i].value, 0);
            EXPECT_EQ(seen[i].index, 0);
            EXPECT_EQ(seen[i].length, want.length);
            EXPECT_EQ(seen[i].timeout, want.timeout);
            // An expected empty vector is still compared, so ResetFPGA and VendorRequestA1 must
            // carry no bytes.
            if (want.data) {
                EXPECT_EQ(seen[i].data, *want.data);
            }
        }
    }
}

TEST_F(FX3DeviceTest, ValueReadsAssembleLittleEndianWords)
{
    // One stored value of eight bytes serves reads of several widths; a shorter read takes its
    // front part. The first two bytes, 01 02, become 0x0201.
    Camera().SetValue(0x40, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    uint16_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(fx3->GetValue(0x40, a, b, c, d));
    EXPECT_EQ(a, 0x0201);
    EXPECT_EQ(b, 0x0403);
    EXPECT_EQ(c, 0x0605);
    EXPECT_EQ(d, 0x0807);

    uint16_t x = 0, y = 0, z = 0;
    ASSERT_TRUE(fx3->GetValue(0x40, x, y, z));
    EXPECT_EQ(z, 0x0605);
    ASSERT_TRUE(fx3->GetValue(0x40, x, y));
    EXPECT_EQ(y, 0x0403);

    Camera().SetValue(0x41, {0x78, 0x56, 0x34, 0x12});
    uint32_t word = 0;
    ASSERT_TRUE(fx3->GetValue32(0x41, word));
    EXPECT_EQ(word, 0x12345678u);

    unsigned char bytes[3] = {};
    ASSERT_TRUE(fx3->GetValueBytes(0x40, 3, bytes));
    // Raw byte reads keep the order of the wire and swap nothing.
    EXPECT_EQ(WireBytes(bytes, bytes + 3), (WireBytes{1, 2, 3}));
}

// The answer is compared with 1 and not tested for being nonzero, so word 2 reads as false
// although the call succeeds.
TEST_F(FX3DeviceTest, GetFlagIsTrueOnlyForWordOne)
{
    struct Row
    {
        const char* name;
        std::optional<uint16_t> word;   // none: the answer stalls
        bool result;
        bool flag;
    };
    const Row rows[] = {
        {"word 1", 1, true, true},
        {"word 0", 0, true, false},
        {"word 2", 2, true, false},
        {"failure", std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.word)
            Camera().SetWord(0x50, *row.word);
        else
            Camera().FailRequest(0x91, LIBUSB_ERROR_PIPE);
        // Starting from the opposite value shows that GetFlag writes its output in each row, even
        // when the read fails. This differs from GetValue, which leaves its output alone on
        // failure.
        bool flag = !row.flag;
        EXPECT_EQ(fx3->GetFlag(0x50, flag), row.result);
        EXPECT_EQ(flag, row.flag);
    }
}

TEST_F(FX3DeviceTest, AShortOrFailedValueReadLeavesTheOutputsAndLogs)
{
    Camera().SetValue(0x12, {0x34});   // one byte where two are asked
    // A recognisable start value, so that a partial write of the single byte 0x34 would show.
    uint16_t value = 0xBEEF;
    EXPECT_FALSE(fx3->GetValue(0x12, value));
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_TRUE(log.Contains("GetValue 12 Failed"));

    uint16_t a = 1, b = 2, c = 3, d = 4;
    Camera().FailRequest(0x92, LIBUSB_ERROR_TIMEOUT);
    EXPECT_FALSE(fx3->GetValue(0xAB, a, b, c, d));
    EXPECT_EQ(std::vector<uint16_t>({a, b, c, d}), std::vector<uint16_t>({1, 2, 3, 4}));
    // The value number is logged in lower-case hexadecimal without a prefix.
    EXPECT_TRUE(log.Contains("GetValue ab Failed"));
    // The one 0x91 transfer belongs to the first, short read; the second call stopped after its
    // failed 0x92.
    EXPECT_EQ(Camera().Controls(0x91).size(), 1u);   // no answer asked after a failed select

    // GetValue and GetValueBytes log the same text, so the log must be emptied for the later
    // checks to say which call wrote it.
    log.Clear();
    uint32_t word = 77;
    EXPECT_FALSE(fx3->GetValue32(0x12, word));
    EXPECT_EQ(word, 77u);
    EXPECT_TRUE(log.Lines().empty());   // GetValue32 fails silently

    unsigned char bytes[4] = {9, 9, 9, 9};
    EXPECT_FALSE(fx3->GetValueBytes(0x12, 4, bytes));
    EXPECT_TRUE(log.Contains("GetValue 12 Failed"));
}

TEST_F(FX3DeviceTest, CommandsSucceedOnlyWhenEveryByteWasTaken)
{
    Camera().FailRequest(0x90, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(fx3->SendCommand(8, 1));
    // The handler's return value is the number of bytes taken. SendCommand(8, 1) sends four, so
    // three are reported, and a partial transfer must count as a failure.
    Camera().SetHandler(0x90, [](VexaSim::SimControlRequest& request) {
        return request.length - 1;
    });
    EXPECT_FALSE(fx3->SendCommand(8, 1));
    Camera().ClearHandler(0x90);
    EXPECT_TRUE(fx3->SendCommand(8, 1));
    EXPECT_TRUE(log.Lines().empty());   // commands do not log
}

TEST_F(FX3DeviceTest, RawRequestsAndTheirResults)
{
    Camera().FailRequest(0xA1, LIBUSB_ERROR_PIPE);
    EXPECT_TRUE(fx3->VendorRequestA1());   // its outcome is not examined

    EXPECT_TRUE(fx3->ResetFPGA());
    Camera().FailRequest(0x31, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(fx3->ResetFPGA());

    Camera().SetBlock(0xC2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    unsigned char version[12] = {};
    EXPECT_TRUE(fx3->VendorIn(0xC2, version, 12));
    EXPECT_EQ(version[11], 12);
    // Three bytes where twelve are asked for: VendorIn succeeds only if the full length arrives.
    Camera().SetBlock(0xC2, {1, 2, 3});
    EXPECT_FALSE(fx3->VendorIn(0xC2, version, 12));   // short answer

    // The handler removes itself during its first call and so answers once; it reports the whole
    // length of nine as moved.
    Camera().SetHandler(0x33, [&](VexaSim::SimControlRequest& request) {
        Camera().ClearHandler(0x33);
        return static_cast<int>(request.length);
    });
    unsigned char status[9];
    EXPECT_TRUE(fx3->VendorIn(0x33, status, 9));   // a request of the test's own, by handler
    EXPECT_FALSE(fx3->VendorIn(0x33, status, 9));   // unknown to the firmware: stalls
}

TEST_F(FX3DeviceTest, ExchangeValueReadsBackOnlyAfterASuccessfulSend)
{
    uint16_t value = 0;
    // The value is sent with command 0x0822 and then read back under the same number, so the
    // output comes from the device and is not a copy of the argument.
    EXPECT_TRUE(fx3->ExchangeValue(0x4321, value));
    EXPECT_EQ(value, 0x4321);

    Camera().ClearControls();
    Camera().FailRequest(0x90, LIBUSB_ERROR_PIPE);
    value = 5;
    EXPECT_FALSE(fx3->ExchangeValue(0x1111, value));
    EXPECT_EQ(value, 5);
    // Only the failed send is on record: neither the select nor the read followed, which is why
    // value keeps its 5.
    EXPECT_EQ(Camera().Controls().size(), 1u);
}
