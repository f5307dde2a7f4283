/*
 * Checks the diagnostic reads of an FX3Device against a simulated camera: three fixed-length
 * blocks, four counters and a table of error records. Tests that need known bytes load them under
 * a request code, call the device and compare the returned data, the parsed numbers or the log.
 * Several then make the same request fail and expect the values of the last good read, so the
 * order of loading, reading and failing matters.
 */
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Camera;
using VexaTest::WireBytes;
using FX3DeviceTest = VexaTest::SimFx3DeviceFixture;

namespace {

// Entry i must be the exact name of report i, since the tests compare the strings. The loop over
// the reports reads 26 entries, so the table must not become shorter.
const char* const RecordNames[] = {
    "Sleep", "CreateMutex", "GetMutex", "ReleaseMutex", "InitGPIO", "InitGPIOPin",
    "InitGPIOPinInterupt", "InitGpioOverride", "SetGPIOPin", "GetGPIOPin", "OverrideGPIOPin",
    "EP0Send", "SetEpConfig", "UsbFlushEp", "DmaChannelCreate", "DmaChannelSetXfer",
    "DmaChannelGetBuffer", "DmaChannelCommitBuffer", "UsbSetDesc", "GpifLoad",
    "GpifSocketConfigure", "GpifSMStart", "GpifDisable", "PibInit", "DmaMultiChannelCreate",
    "DmaMultiChannelSetXfer",
};

// Values wrap at 256 because the cast keeps the low eight bits: with start 1, byte 254 is 0xFF and
// byte 255 is 0.
WireBytes Counting(size_t size, int start)
{
    WireBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(start + static_cast<int>(i));
    return bytes;
}

} // namespace

TEST_F(FX3DeviceTest, DebugBlocksHaveTheirLengthsAndKeepTheLastGoodRead)
{
    struct Row
    {
        const char* name;
        uint8_t request;
        int length;
        // A member pointer lets one loop body check all three getters.
        const unsigned char* (FX3Device::*get)(int&);
    };
    const Row rows[] = {
        {"info", 0xB1, 40, &FX3Device::GetDebugInfo},
        {"block", 0xC1, 32, &FX3Device::GetDebugBlock},
        {"buffer", 0xC3, 4096, &FX3Device::GetDebugBuffer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireBytes first = Counting(static_cast<size_t>(row.length), 1);
        Camera().SetBlock(row.request, first);
        int length = 0;
        const unsigned char* block = ((*fx3).*row.get)(length);
        EXPECT_EQ(length, row.length);
        EXPECT_EQ(WireBytes(block, block + length), first);

        // The camera now holds other bytes, so a result equal to the first pattern can only come
        // from the earlier read.
        Camera().SetBlock(row.request, Counting(static_cast<size_t>(row.length), 100));
        Camera().FailRequest(row.request, LIBUSB_ERROR_PIPE);
        // Reset so that the next check shows the getter sets the length after a failed request
        // too.
        length = 0;
        block = ((*fx3).*row.get)(length);
        EXPECT_EQ(length, row.length);
        EXPECT_EQ(WireBytes(block, block + length), first);
    }
}

TEST_F(FX3DeviceTest, ABlockWithoutAZeroByteLoggedAsTextStaysInsideIt)
{
    // The firmware's blocks are binary; the default blocks of the simulator hold no zero byte.
    int length = 0;
    const char* info = reinterpret_cast<const char*>(fx3->GetDebugInfo(length));
    log.WriteLine("%s", info);
    const char* buffer = reinterpret_cast<const char*>(fx3->GetDebugBuffer(length));
    // The block itself has no zero byte, so strlen gives 4096 only if a terminator directly
    // follows the last byte.
    EXPECT_EQ(std::strlen(buffer), 4096u);
    const char* block = reinterpret_cast<const char*>(fx3->GetDebugBlock(length));
    EXPECT_EQ(std::strlen(block), 32u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].size(), 40u);
}

TEST_F(FX3DeviceTest, DebugCountersAreLittleEndianWords)
{
    // Four bytes make a counter, lowest first: 00 01 00 80 becomes 0x80000100.
    Camera().SetBlock(0xC4, {0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12,
                             0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x80});
    uint32_t a = 0, b = 0, c = 0, d = 0;
    fx3->GetDebugCounters(a, b, c, d);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 0x12345678u);
    EXPECT_EQ(c, 0xFFFFFFFFu);
    EXPECT_EQ(d, 0x80000100u);

    Camera().FailRequest(0xC4, LIBUSB_ERROR_TIMEOUT);
    // Cleared so that a later match must have been written by the second call.
    a = b = c = d = 0;
    fx3->GetDebugCounters(a, b, c, d);
    EXPECT_EQ(b, 0x12345678u);   // the previous block
}

TEST_F(FX3DeviceTest, ErrorReportsStartAtZeroInTheBridgesOrder)
{
    IFX3ErrorReports* reports = fx3->GetErrorReports();
    ASSERT_EQ(reports->NmrReport(), 26);
    for (int i = 0; i < 26; ++i) {
        const IFX3ErrorReport* report = reports->GetReport(i);
        ASSERT_NE(report, nullptr);
        EXPECT_STREQ(report->Name(), RecordNames[i]);
        EXPECT_EQ(report->Value1(), 0);
        EXPECT_EQ(report->Value2(), 0);
        EXPECT_EQ(report->Value3(), 0);
    }
    EXPECT_EQ(reports->GetReport(26), nullptr);
    EXPECT_EQ(reports->GetReport(-1), nullptr);
    EXPECT_TRUE(Camera().Controls().empty());   // nothing is read before Print
}

TEST_F(FX3DeviceTest, PrintReadsAndLogsEveryRecordAndAFailedReadKeepsThem)
{
    std::vector<std::tuple<int32_t, int32_t, uint16_t>> records;
    for (int i = 0; i < 26; ++i)
        records.emplace_back(i + 1, -(i + 1) * 1000, static_cast<uint16_t>(65535 - i));
    // The extremes of a signed 32-bit number show that the sign survives parsing and printing.
    records[3] = {INT32_MIN, INT32_MAX, 0};
    Camera().SetBlock(0xB2, SimFx3Camera::ErrorRecords(records));

    IFX3ErrorReports* reports = fx3->GetErrorReports();
    reports->Print();
    std::vector<std::string> lines = log.Lines();
    // One heading and 26 records, so record i is on line i + 1.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "FX3ErrorReports:");
    EXPECT_EQ(lines[1], "Sleep\t1 -1000 65535");
    EXPECT_EQ(lines[4], "ReleaseMutex\t-2147483648 2147483647 0");
    EXPECT_EQ(lines[7], "InitGPIOPinInterupt\t7 -7000 65529");
    EXPECT_EQ(lines[26], "DmaMultiChannelSetXfer\t26 -26000 65510");
    EXPECT_EQ(reports->GetReport(25)->Value3(), 65510);

    // These bytes would parse to other numbers, so the old values below show that a failed read
    // replaces nothing.
    Camera().SetBlock(0xB2, WireBytes(260, 0x55));
    Camera().FailRequest(0xB2, LIBUSB_ERROR_PIPE);
    log.Clear();
    reports->Print();
    EXPECT_EQ(log.Lines().size(), 27u);
    EXPECT_EQ(reports->GetReport(0)->Value1(), 1);
    EXPECT_EQ(reports->GetReport(0)->Value2(), -1000);
    EXPECT_EQ(reports->GetReport(3)->Value1(), INT32_MIN);
}
