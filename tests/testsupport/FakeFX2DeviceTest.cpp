#include "support/devices/FakeFX2Device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/PlatformClock.h"
#include "platform/PlatformSleep.h"
#include "support/common/CallJournal.h"

using namespace VexaTest;

TEST(FakeFX2Device, ModelsLatchesAndDirectionsAndShowsPulseLengthsFromItsStamps)
{
    // A clock that moves only when the code under test sleeps.
    std::atomic<int64_t> nowNs{1000};
    VexaCore::Platform::ScopedCounterOverride clock([&] { return nowNs.load(); });
    VexaCore::Platform::ScopedSleepRecorder sleeps([&](int ms) { nowNs += int64_t(ms) * 1000000; });

    CallJournal journal;
    FakeFX2Device device(&journal);
    EXPECT_TRUE(device.SetPortDirection(1, 0x0F));   // pins 8 to 11 out
    EXPECT_TRUE(device.IsOutput(8));
    EXPECT_FALSE(device.IsOutput(12));

    // A shutter-like pulse: on, a 30 ms wait, off; then a 5 ms one.
    EXPECT_TRUE(device.SetBit(9, true));
    VexaCore::Platform::PlatformSleep::SleepMs(30);
    EXPECT_TRUE(device.SetBit(9, false));
    VexaCore::Platform::PlatformSleep::SleepMs(100);
    EXPECT_TRUE(device.SetPort(1, 0x02));
    VexaCore::Platform::PlatformSleep::SleepMs(5);
    EXPECT_TRUE(device.SetPort(1, 0x00));
    EXPECT_EQ(device.PulsesNs(9), (std::vector<int64_t>{30000000, 5000000}));
    EXPECT_EQ(device.PulsesNs(9, false), (std::vector<int64_t>{100000000}));
    EXPECT_EQ(device.LatchChanges().size(), 4u);

    // Outputs read their latch; inputs their script, then their level.
    bool level = false;
    EXPECT_TRUE(device.SetBit(8, true));
    EXPECT_TRUE(device.GetBit(8, &level));
    EXPECT_TRUE(level);
    device.SetInput(20, true);
    device.ScriptInput(20, {false, false});
    std::vector<bool> reads;
    for (int i = 0; i < 3; ++i) {
        device.GetBit(20, &level);
        reads.push_back(level);
    }
    EXPECT_EQ(reads, (std::vector<bool>{false, false, true}));

    // The FIFO flags read pins 5 and 6 through GetBit.
    device.SetInput(5, true);
    EXPECT_TRUE(device.RxFIFOEmpty());
    EXPECT_FALSE(device.TxFIFOEmpty());

    // A failed read writes false; a refused write changes nothing.
    device.Script().FailNext("GetBit");
    level = true;
    EXPECT_FALSE(device.GetBit(20, &level));
    EXPECT_FALSE(level);
    device.Script().FailNext("SetBit");
    EXPECT_FALSE(device.SetBit(8, false));
    EXPECT_TRUE(device.Latch(8));
    EXPECT_FALSE(device.SetBit(40, true));

    int hooked = 0;
    device.Script().OnCall("SetTimeout",
                           [&](FakeCall& call) { hooked = static_cast<int>(call.ints[0]); });
    EXPECT_TRUE(device.SetTimeout(250));
    EXPECT_EQ(hooked, 250);
    EXPECT_EQ(journal.Count("FX2.GetBit"), 7u);
}
