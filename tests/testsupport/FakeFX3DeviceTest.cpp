#include "support/devices/FakeFX3Device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/common/CallJournal.h"

using namespace VexaTest;

namespace {
constexpr int TimeoutMs = 10000;
}

TEST(FakeFX3Device, KeepsValuesScriptsVendorRequestsAndFailsReadsOfACode)
{
    CallJournal journal;
    FakeFX3Device device(&journal);

    // A code never set reads zeros; the register write and the 32-bit command store.
    uint16_t a = 9, b = 9;
    EXPECT_TRUE(device.GetValue(0x100, a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(device.SendCommand(0x101, 0x1234));
    EXPECT_TRUE(device.GetValue(0x101, a));
    EXPECT_EQ(a, 0x1234);
    EXPECT_TRUE(device.SendCommand32(0x102, 0x01020304));
    uint32_t value = 0;
    EXPECT_TRUE(device.GetValue32(0x102, value));
    EXPECT_EQ(value, 0x01020304u);
    device.SetStoreCommands(false);
    EXPECT_TRUE(device.SendCommand(0x101, 0x9999));
    EXPECT_TRUE(device.GetValue(0x101, a));
    EXPECT_EQ(a, 0x1234);

    device.SetValue(0x200, {1, 7, 8, 9});
    bool flag = false;
    EXPECT_TRUE(device.GetFlag(0x200, flag));
    EXPECT_TRUE(flag);
    unsigned char bytes[10] = {};
    EXPECT_TRUE(device.GetValueBytes(0x200, 10, bytes));
    EXPECT_EQ(bytes[2], 7);
    EXPECT_EQ(bytes[9], 0);

    // FailValue fails the next reads of that code only; outputs stay as they were.
    device.FailValue(0x200, 1);
    a = 77;
    EXPECT_FALSE(device.GetValue(0x200, a));
    EXPECT_EQ(a, 77);
    EXPECT_TRUE(device.GetFlag(0x100, flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(device.GetValue(0x200, a));
    EXPECT_EQ(a, 1);

    // Vendor requests are scripted per request and journaled with their bytes.
    const unsigned char out[] = {0xA0, 0xA1};
    device.PushVendorOut(0x95, false);
    EXPECT_FALSE(device.VendorOut(0x95, out, 2));
    EXPECT_TRUE(device.VendorOut(0x95, out, 2));
    EXPECT_EQ(journal.Entries("FX3.VendorOut").back().bytes, (WireBytes{0xA0, 0xA1}));
    device.PushVendorIn(0x94, {0, 0x11, 0x22});
    device.PushVendorIn(0x1B4, {5});   // only the low 8 bits name the request
    unsigned char in[3] = {};
    EXPECT_TRUE(device.VendorIn(0x94, in, 3));
    EXPECT_EQ(in[2], 0x22);
    EXPECT_FALSE(device.VendorIn(0xB4, in, 3));
    EXPECT_EQ(in[0], 5);

    uint16_t echo = 0;
    EXPECT_TRUE(device.ExchangeValue(0x55, echo));
    EXPECT_EQ(echo, 0x55);

    // Debug blocks keep one zero byte past their size.
    device.SetDebugInfo(WireBytes(50, 0x7F));
    int length = 0;
    const unsigned char* info = device.GetDebugInfo(length);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(info[39], 0x7F);
    EXPECT_EQ(info[40], 0);
    EXPECT_EQ(device.GetDebugBuffer(length)[4096], 0);
    EXPECT_EQ(length, 4096);
    device.SetDebugCounters(1, 2, 3, 4);
    uint32_t c1, c2, c3, c4;
    device.GetDebugCounters(c1, c2, c3, c4);
    EXPECT_EQ(c4, 4u);

    // The error records are settable and Print is journaled.
    device.ErrorReports().Record(25).value2 = -6;
    VexaCore::IFX3ErrorReports* reports = device.GetErrorReports();
    reports->Print();
    EXPECT_EQ(reports->NmrReport(), 26);
    EXPECT_EQ(reports->GetReport(25)->Value2(), -6);
    EXPECT_EQ(reports->GetReport(26), nullptr);
    EXPECT_EQ(journal.Count("FX3.Print"), 1u);

    // A general failure and a hook.
    device.Script().FailNext("ResetFPGA");
    EXPECT_FALSE(device.ResetFPGA());
    EXPECT_TRUE(device.ResetFPGA());
    int hooked = 0;
    device.Script().OnCall("VendorRequestA1", [&](FakeCall&) { ++hooked; });
    device.VendorRequestA1();
    EXPECT_EQ(hooked, 1);
}

TEST(FakeFX3Device, ServesPixelsAndACancelFromAnotherThreadEndsAHeldRead)
{
    FakeFX3Device device;
    device.SetFrame({1, 2, 3, 4, 5, 6});
    std::vector<uint16_t> pixels(8, 0xFFFF);
    int received = -1;
    EXPECT_TRUE(device.DownloadPixels(8, pixels.data(), received));
    EXPECT_EQ(received, 6);
    EXPECT_EQ(pixels[5], 6);
    EXPECT_TRUE(device.ReadPixels(4, pixels.data()));

    // A cancel before a read does not count.
    device.CancelRead();
    device.HoldReads(true);
    std::atomic<int> verdict{-1};
    std::thread reader([&] { verdict = device.ReadPixels(6, pixels.data()) ? 1 : 0; });
    ASSERT_TRUE(device.WaitUntilReading(TimeoutMs));
    EXPECT_EQ(verdict.load(), -1);
    device.CancelRead();
    reader.join();
    EXPECT_EQ(verdict.load(), 0);

    // Released, a read completes; a frame shorter than asked waits like a held one.
    device.HoldReads(false);
    EXPECT_TRUE(device.ReadPixels(6, pixels.data()));
    std::thread shortRead([&] { verdict = device.ReadPixels(7, pixels.data()) ? 1 : 0; });
    ASSERT_TRUE(device.WaitUntilReading(TimeoutMs));
    device.SetFrame({1, 2, 3, 4, 5, 6, 7});
    shortRead.join();
    EXPECT_EQ(verdict.load(), 1);
    EXPECT_EQ(pixels[6], 7);
}
