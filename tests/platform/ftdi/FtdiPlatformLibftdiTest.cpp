// The FTDI layer over a scripted libftdi (clock and sleeps replaced), and over the real one.
#include "platform/ftdi/FtdiPlatformLibftdi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/PlatformClock.h"
#include "platform/PlatformSleep.h"
#include "support/transport/ScriptedLibftdi.h"

using namespace VexaCore::Platform;
using VexaTest::ScriptedLibftdi;

namespace {

// Puts two scripted devices behind the layer, a cable at index 0 and the filter wheel at index 1,
// and lets time advance only through the layer's own sleeps, so that long time-outs pass at once.
// The script is shared between tests, which is why SetUp resets it before filling it.
class FtdiPlatformLibftdiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedLibftdi::Reset();
        script().devices = {{1, 4, "USB-Serial Cable", "CABLE01"},
                            {1, 7, "Vexa Filter Wheel", "FW000123"}};
    }
    void TearDown() override
    {
        // The layer has to go before the check. Left to the fixture's own destruction, it would be
        // destroyed after TearDown, and contexts it still holds would count as leaks.
        layer.reset();
        EXPECT_EQ(script().liveContexts, 0) << "a libftdi context was not freed";
    }

    static ScriptedLibftdi& script() { return ScriptedLibftdi::Get(); }

    // Uses EXPECT because a fatal assertion is not allowed in a function that returns a value.
    // After a failure the test therefore goes on, possibly with kNoFtHandle.
    FtHandle OpenWheel()
    {
        int count = 0;
        EXPECT_EQ(layer->ListDevices(&count), kFtOk);
        EXPECT_EQ(count, 2);
        FtHandle handle = kNoFtHandle;
        EXPECT_EQ(layer->Open(1, &handle), kFtOk);
        return handle;
    }

    // The performance counter runs only when the layer sleeps.
    int64_t now = 1'000'000'000;
    // The clock and the sleeps are declared before the layer, so both replacements are in place
    // when it is built and until it is destroyed. Time counts in nanoseconds: a sleep of 1 ms adds
    // 1,000,000.
    ScopedCounterOverride clock{[this] { return now; }};
    ScopedSleepRecorder sleeps{[this](int ms) { now += static_cast<int64_t>(ms) * 1'000'000; }};
    std::unique_ptr<FtdiPlatformLibftdi> layer =
        std::make_unique<FtdiPlatformLibftdi>(ScriptedLibftdi::Table());
};

TEST_F(FtdiPlatformLibftdiTest, AReadCollectsItsCountAcrossPolls)
{
    FtHandle handle = OpenWheel();
    // The polls bring 1, 0 and 2 bytes. The read goes on past the empty one until 1 + 0 + 2
    // reaches the 3 asked for, and only the empty poll costs a sleep.
    script().polls = {1, 0, 2};
    unsigned char data[3] = {};
    int done = -1;
    EXPECT_EQ(layer->Read(handle, data, 3, &done), kFtOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{1});
    EXPECT_EQ(data[0], 0xA0);   // the first poll's byte, then the third poll's two
    // The scripted data starts at 0xA0 again with each poll, so A0 A0 A1 shows that the later
    // bytes are placed behind the first one and not over it.
    EXPECT_EQ(data[1], 0xA0);
    EXPECT_EQ(data[2], 0xA1);
    layer->Close(handle);
}

TEST_F(FtdiPlatformLibftdiTest, SilenceEndsAtTheReadTimeoutWithOneMillisecondSleeps)
{
    FtHandle handle = OpenWheel();
    const int64_t start = now;
    unsigned char data[3] = {};
    int done = -1;
    // A time-out is not an error: the status is kFtOk and only done, here 0, tells the caller that
    // nothing came.
    EXPECT_EQ(layer->Read(handle, data, 3, &done), kFtOk);
    EXPECT_EQ(done, 0);
    // The default limit is 5000 ms, or 5,000,000,000 ns on the replaced clock, spent in 5000
    // sleeps of 1 ms.
    EXPECT_EQ(now - start, 5000LL * 1'000'000);
    EXPECT_EQ(sleeps.Sleeps().size(), 5000u);
    for (int ms : sleeps.Sleeps())
        ASSERT_EQ(ms, 1);

    // A shorter time-out of the caller's own.
    sleeps.Clear();
    ASSERT_EQ(layer->SetTimeouts(handle, 20, 100), kFtOk);
    EXPECT_EQ(layer->Read(handle, data, 3, &done), kFtOk);
    // The read obeys the first of the two values, 20 ms, and not the 100.
    EXPECT_EQ(sleeps.TotalMs(), 20);
    layer->Close(handle);
}

TEST_F(FtdiPlatformLibftdiTest, LibftdiErrorsGiveNonZeroStatuses)
{
    FtHandle handle = OpenWheel();
    // One byte arrives before the error. The read reports the failure and still counts that byte
    // in done, so a caller can see a partial result.
    script().polls = {1, -666};
    unsigned char data[3] = {};
    int done = -1;
    EXPECT_NE(layer->Read(handle, data, 3, &done), kFtOk);
    EXPECT_EQ(done, 1);
    script().writeResult = -1;
    EXPECT_NE(layer->Write(handle, data, 3, &done), kFtOk);
    // A failed write sets done to 0, replacing the 1 left by the read above.
    EXPECT_EQ(done, 0);
    layer->Close(handle);

    script().findResult = -3;
    int count = -1;
    EXPECT_NE(layer->ListDevices(&count), kFtOk);
    // The count starts at -1, so the 0 shows that a failed listing still writes its output.
    EXPECT_EQ(count, 0);
    // After the failed listing even index 0 names no device, although the script still holds two.
    EXPECT_EQ(layer->Open(0, &handle), kFtDeviceNotFound);
}

TEST_F(FtdiPlatformLibftdiTest, OpenIsExclusiveUntilClose)
{
    FtHandle first = OpenWheel();
    FtHandle second = kNoFtHandle;
    EXPECT_NE(layer->Open(1, &second), kFtOk);
    int count = 0;
    ASSERT_EQ(layer->ListDevices(&count), kFtOk);   // a new listing changes nothing
    EXPECT_NE(layer->Open(1, &second), kFtOk);
    EXPECT_EQ(layer->Open(0, &second), kFtOk);   // another device opens
    layer->Close(second);
    EXPECT_EQ(layer->Close(first), kFtOk);
    EXPECT_EQ(layer->Close(first), kFtInvalidHandle);
    FtHandle again = kNoFtHandle;
    EXPECT_EQ(layer->Open(1, &again), kFtOk);
    // Because values are not reused, a stale copy of the first handle cannot reach the device
    // opened later.
    EXPECT_NE(again, first) << "a handle value was handed out twice";
    layer->Close(again);
}

TEST_F(FtdiPlatformLibftdiTest, OnlyTheFirstLineSettingOrIoClaimsAndCloseReleases)
{
    int count = 0;
    ASSERT_EQ(layer->ListDevices(&count), kFtOk);
    char serial[kFtSerialSize];
    char description[kFtDescriptionSize];
    ASSERT_EQ(layer->GetDeviceInfoByIndex(0, serial, description), kFtOk);
    EXPECT_STREQ(description, "USB-Serial Cable");
    FtHandle handle = kNoFtHandle;
    ASSERT_EQ(layer->Open(1, &handle), kFtOk);
    uint32_t id = 0;
    ASSERT_EQ(layer->GetDeviceInfo(handle, &id, serial, description), kFtOk);
    // The vendor id 0x0403 sits in the upper 16 bits and the product id 0x6001 in the lower.
    EXPECT_EQ(id, 0x04036001u);
    EXPECT_STREQ(serial, "FW000123");
    // Also while this process holds it.
    ASSERT_EQ(layer->GetDeviceInfoByIndex(1, serial, description), kFtOk);
    EXPECT_STREQ(description, "Vexa Filter Wheel");
    EXPECT_TRUE(script().claims.empty()) << "listing, opening or reading strings claimed";

    ASSERT_EQ(layer->SetBaudRate(handle, 9600), kFtOk);
    ASSERT_EQ(script().claims.size(), 1u);
    EXPECT_EQ(script().claims[0].bus, 1);
    // Address 7 is the wheel; the cable on the same bus has address 4, so this shows that the
    // claim went to the right device.
    EXPECT_EQ(script().claims[0].address, 7);
    EXPECT_EQ(script().claims[0].detachMode, AUTO_DETACH_REATACH_SIO_MODULE);
    EXPECT_EQ(script().bauds, std::vector<int>{9600});
    EXPECT_EQ(script().lineSettings, 1);
    ASSERT_EQ(layer->SetDataCharacteristics(handle, kFtBits8, kFtStopBits1, kFtParityNone), kFtOk);
    // The second line setting works on the claim made by SetBaudRate, so the number of claims
    // stays at one.
    EXPECT_EQ(script().claims.size(), 1u);
    EXPECT_EQ(layer->SetDataCharacteristics(handle, 5, 0, 0), kFtInvalidParameter);

    EXPECT_EQ(script().closes, 0);
    ASSERT_EQ(layer->Close(handle), kFtOk);
    EXPECT_EQ(script().closes, 1);

    // A device whose claim fails (held by another process) opened, and fails its first I/O.
    script().claimResult = -5;
    ASSERT_EQ(layer->Open(1, &handle), kFtOk);
    unsigned char data[4] = {'#', 0x04, 0x00, '#'};
    int done = -1;
    // Because the claim is put off until the first I/O, callers must expect a device in use to
    // fail here and not in Open.
    EXPECT_NE(layer->Write(handle, data, 4, &done), kFtOk);
    EXPECT_EQ(done, 0);
    layer->Close(handle);
}

TEST_F(FtdiPlatformLibftdiTest, UnreadableStringsFailOnlyTheirDevice)
{
    script().devices[0].unreadable = true;
    int count = 0;
    ASSERT_EQ(layer->ListDevices(&count), kFtOk);
    char serial[kFtSerialSize];
    char description[kFtDescriptionSize];
    EXPECT_NE(layer->GetDeviceInfoByIndex(0, serial, description), kFtOk);
    // The failed call leaves an empty string in the buffer, which was uninitialised before, so
    // reading it afterwards is defined.
    EXPECT_STREQ(description, "");
    EXPECT_EQ(layer->GetDeviceInfoByIndex(1, serial, description), kFtOk);
    EXPECT_EQ(layer->GetDeviceInfoByIndex(2, serial, description), kFtDeviceNotFound);
}

// The machine's own libftdi: listing works without devices, and a device that is not there
// does not open.
TEST(FtdiPlatformRealTest, ListsAndFailsToOpenAMissingDeviceCleanly)
{
    FtdiPlatformLibftdi layer;
    int count = -1;
    FtStatus listed = layer.ListDevices(&count);
    if (listed != kFtOk)
        GTEST_SKIP() << "libusb cannot start on this machine";
    EXPECT_GE(count, 0);
    FtHandle handle = kNoFtHandle;
    // Valid indexes end at count - 1, so count itself is missing whatever devices are plugged in.
    EXPECT_EQ(layer.Open(count, &handle), kFtDeviceNotFound);
    char serial[kFtSerialSize];
    char description[kFtDescriptionSize];
    EXPECT_EQ(layer.GetDeviceInfoByIndex(count, serial, description), kFtDeviceNotFound);
}

} // namespace
