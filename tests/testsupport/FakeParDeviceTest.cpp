/*
 * Takes one FakeParDevice through its whole life in a single test: initialisation, a scripted
 * failure, a write, reads served from queued blocks and then from a frame, and a read held on a
 * second thread. The journal passed to the device records its calls, so a step can check the
 * answer and the recorded arguments.
 */
#include "support/devices/FakeParDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/common/CallJournal.h"

using namespace VexaTest;

namespace {
constexpr int TimeoutMs = 10000;
}

TEST(FakeParDevice, ServesQueuedBlocksThenItsFrameAndHoldsReadsOnRequest)
{
    CallJournal journal;
    FakeParDevice device(&journal);
    EXPECT_TRUE(device.Init(3));
    EXPECT_TRUE(device.InitUsingArray(VexaCore::ParModeInitDataType::InitQFast));
    device.Script().FailNext("SetTimeout");
    EXPECT_FALSE(device.SetTimeout(500));
    EXPECT_EQ(journal.Entries("Par.SetTimeout").back().ints, (std::vector<int64_t>{500}));

    const unsigned char frame[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_TRUE(device.Out(frame, 2, true));
    // Bytes pair up low byte first, so 0x01, 0x02 become 0x0201; the count 2 means two words, or
    // four bytes.
    EXPECT_EQ(device.Written(), (std::vector<std::vector<uint16_t>>{{0x0201, 0x0403}}));
    EXPECT_EQ(journal.Entries("Par.Out").back().ints, (std::vector<int64_t>{2, 1}));

    // Queued blocks first (a short one answers false), then the frame source, in order.
    device.PushBlock({0xAAAA, 0xBBBB});
    device.PushBlock({0xCCCC});
    device.SetFrame({1, 2, 3});
    unsigned char in[4] = {};
    EXPECT_TRUE(device.In(in, 2));
    EXPECT_EQ(in[3], 0xBB);
    EXPECT_FALSE(device.In(in, 2));
    EXPECT_EQ(in[0], 0xCC);
    EXPECT_TRUE(device.In(in, 2));
    EXPECT_EQ(in[2], 2);
    EXPECT_FALSE(device.In(in, 2));   // one word left
    EXPECT_EQ(in[0], 3);

    // A held read waits until released; a hook runs before it waits.
    std::atomic<int> hooked{0};
    device.Script().OnCall("In", [&](FakeCall&) { ++hooked; });
    device.SetFrameSource([](unsigned char* buffer, unsigned count) {
        for (unsigned i = 0; i < 2 * count; ++i)
            buffer[i] = 0x5A;
        return true;
    });
    device.HoldIn(true);
    std::atomic<int> verdict{-1};
    std::thread reader([&] { verdict = device.In(in, 2) ? 1 : 0; });
    // Until the reader is known to be inside In, the two checks below would prove nothing about a
    // held read.
    ASSERT_TRUE(device.WaitUntilInHeld(TimeoutMs));
    EXPECT_EQ(hooked.load(), 1);
    EXPECT_EQ(verdict.load(), -1);
    // The release has to precede the join, which would otherwise wait on a read that is still
    // held.
    device.HoldIn(false);
    reader.join();
    EXPECT_EQ(verdict.load(), 1);
    EXPECT_EQ(in[3], 0x5A);
}
