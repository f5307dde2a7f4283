#include "exposure/overlap/OverlappedExposureControlZelk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "exposure/overlap/OverlappedExposureControlEmpty.h"
#include "exposure/overlap/OverlappedExposureControlSonySci.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/devices/FakeCommandDevice.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"
#include "support/usb/ZelkCommandPath.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

// A Zelk camera's command path on the simulated bridge (ZelkCommandPath) with a FakeCameraIO
// as the camera's I/O lock.
// Every committed frame is checked to run under the I/O lock and kept; a 0x69 frame is answered
// with the gap reply.
class OverlapOnTheBridge : public Fx2BridgeFixture
{
protected:
    void SetUp() override
    {
        Fx2BridgeFixture::SetUp();
        path = std::make_unique<ZelkCommandPath>(Device());
        commands = &path->commands;
        devices = &path->devices;
        ASSERT_TRUE(devices->par.Init(4));
        board->WithGpif([this](VexaSim::SimFx2Gpif& gpif) {
            gpif.SetFrameObserver([this, &gpif](const std::vector<uint16_t>& frame) {
                EXPECT_TRUE(io.HeldByCurrentThread()) << "a frame committed without the I/O lock";
                frames.push_back(Hex(LittleEndianBytes(frame)));
                if (frame.size() == 4 && frame[3] == 0x69)
                    gpif.QueueWords({gapReply});
            });
        });
        ClearTraffic();
    }

    void TearDown() override
    {
        board->WithGpif([](VexaSim::SimFx2Gpif& gpif) { gpif.SetFrameObserver(nullptr); });
        EXPECT_TRUE(io.Balanced());
        path.reset();
        Fx2BridgeFixture::TearDown();
    }

    // The frames committed since the last call.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> sent;
        sent.swap(frames);
        return sent;
    }

    FakeCameraIO io;
    std::unique_ptr<ZelkCommandPath> path;
    CommandDevice* commands = nullptr;
    Fx2Devices* devices = nullptr;
    std::vector<std::string> frames;
    uint16_t gapReply = 0x0064;
};

using Frames = std::vector<std::string>;

}   // namespace

TEST_F(OverlapOnTheBridge, ANormalOverlapIsSentOnceAtTheNextExposure)
{
    OverlappedExposureControlZelk control(&io, commands);
    control.SetNormal(15.8f);
    EXPECT_TRUE(control.IsChanged());
    EXPECT_TRUE(Sent().empty());   // nothing before the exposure starts
    control.SendToCamera();
    EXPECT_EQ(Sent(), Frames{"43 00 4D 00 44 00 68 00 0A 00 "});
    EXPECT_FALSE(control.IsChanged());
    control.SendToCamera();
    EXPECT_TRUE(Sent().empty());
    // The same time again is no change.
    control.SetNormal(15.8f);
    control.SendToCamera();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(OverlapOnTheBridge, TheTimeIsDividedInSinglePrecisionAndTruncated)
{
    struct Row
    {
        float ms;
        const char* frame;
    };
    // 4.74 / 1.58 is just below 3 in single precision, 42.66 / 1.58 just above 27.
    for (const Row& row : {Row{15.8f, "43 00 4D 00 44 00 68 00 0A 00 "},
                           Row{4.74f, "43 00 4D 00 44 00 68 00 02 00 "},
                           Row{42.66f, "43 00 4D 00 44 00 68 00 1B 00 "},
                           Row{1000.0f, "43 00 4D 00 44 00 68 00 78 02 "}}) {
        SCOPED_TRACE(row.ms);
        OverlappedExposureControlZelk control(&io, commands);
        control.SetNormal(row.ms);
        control.SendToCamera();
        EXPECT_EQ(Sent(), Frames{row.frame});
    }
}

TEST_F(OverlapOnTheBridge, ShortAndNoneAreChangesOnlyWhenTheyChangeSomething)
{
    OverlappedExposureControlZelk control(&io, commands);
    control.SetShort(5);
    control.SetShort(5);
    control.SendToCamera();
    control.SendToCamera();
    EXPECT_EQ(Sent(), Frames{"43 00 4D 00 44 00 6D 00 05 00 "});
    control.SetShort(5);
    EXPECT_FALSE(control.IsChanged());
    control.SetShort(6);
    EXPECT_TRUE(control.IsChanged());
    control.SendToCamera();
    EXPECT_EQ(Sent(), Frames{"43 00 4D 00 44 00 6D 00 06 00 "});

    // None after Normal is a change, and a Zelk camera is sent nothing for it.
    control.SetNormal(15.8f);
    control.SendToCamera();
    Sent();
    control.SetNone();
    EXPECT_TRUE(control.IsChanged());
    EXPECT_EQ(control.Mode(), OverlappedExposureMode::None);
    control.SendToCamera();
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(control.IsChanged());
    // None is a change even when it was None already.
    control.SetNone();
    EXPECT_TRUE(control.IsChanged());
}

TEST_F(OverlapOnTheBridge, TheGapIsReadAfterFiftyMillisecondsAndLeavesAPendingChange)
{
    CallJournal journal(&io);
    OverlappedExposureControlZelk control(&io, commands);
    control.SetNormal(15.8f);
    float gap = 0.0f;
    {
        auto sleeps = journal.CaptureSleeps();
        gap = control.GetShortGap();
    }
    EXPECT_EQ(gap, 158.0f);
    EXPECT_EQ(Sent(), Frames{"43 00 4D 00 44 00 69 00 "});
    const auto slept = journal.Entries("Sleep");
    ASSERT_EQ(slept.size(), 1u);
    EXPECT_EQ(slept[0].ints, std::vector<int64_t>{50});
    EXPECT_TRUE(slept[0].ioHeld);
    // The change made before the query is still sent.
    EXPECT_TRUE(control.IsChanged());
    control.SendToCamera();
    EXPECT_EQ(Sent(), Frames{"43 00 4D 00 44 00 68 00 0A 00 "});

    bool has = false;
    EXPECT_TRUE(control.HasOverlappedExposure(&has));
    EXPECT_TRUE(has);
}

TEST(OverlapLockOrder, AGapQueryWaitingForTheIOLockNeverBlocksTheSendOfItsHolder)
{
    // The exposure thread holds the camera I/O lock (its init task) and sends the pending
    // mode, while the host's thread asks for the gap and waits for the I/O lock. Neither may
    // hold the control's lock while it waits for the I/O lock, or the two would wait forever.
    FakeCameraIO io;
    CallJournal journal(&io);
    FakeCommandDevice commands(&journal);
    commands.Reply("SendCommandReadUSB", {10, 0});
    OverlappedExposureControlZelk control(&io, &commands);
    control.SetNormal(15.8f);

    std::promise<void> holding;
    std::promise<void> queried;
    auto exposure = std::async(std::launch::async, [&] {
        io.Lock();
        holding.set_value();
        queried.get_future().wait();   // the host is waiting for the I/O lock
        control.SendToCamera();
        io.Unlock();
    });
    holding.get_future().wait();
    const int locks = io.LockCount();
    auto host = std::async(std::launch::async, [&] { return control.GetShortGap(); });
    ASSERT_TRUE(io.WaitForLockCalls(locks + 1, 10000));
    queried.set_value();
    ASSERT_EQ(exposure.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(host.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(host.get(), 10 * 1.58f);
    const auto sent = journal.Entries("Command.SendCommandWord");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ints, (std::vector<int64_t>{0x68, 10}));
    EXPECT_TRUE(sent[0].ioHeld);
    EXPECT_TRUE(io.Balanced());
}

TEST_F(OverlapOnTheBridge, SonySciSendsNormalOnlyBigEndianAndHasNoGap)
{
    board->WithCmdSlave([](VexaSim::SimSpiCmdSlave& s) {
        s.Script(0x68, 2, [](const WireBytes&) { return WireBytes{}; });
        s.Script(0x69, 0, [](const WireBytes&) { return WireBytes{0x12, 0x34}; });
    });
    ASSERT_TRUE(devices->spi.Init(false, 2, 0));
    const auto transactions = [this] {
        return board->WithSpi([](VexaSim::SimFx2Spi& s) { return s.Transactions(); });
    };
    const size_t before = transactions().size();
    OverlappedExposureControlSonySci control(&io, &devices->sci);

    control.SetNormal(15.8f);
    control.SendToCamera();
    auto seen = transactions();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(Hex(seen.back().out), "43 4D 44 68 00 0A ");
    EXPECT_EQ(control.GetShortGap(), -1.0f);
    seen = transactions();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(Hex(seen.back().out), "43 4D 44 69 00 00 ");

    control.SetShort(4);
    control.SendToCamera();
    control.SetNone();
    control.SendToCamera();
    EXPECT_EQ(control.GetShortGap(), -1.0f);   // asked nothing outside Normal
    EXPECT_EQ(transactions().size(), before + 2);

    bool has = true;
    EXPECT_TRUE(control.HasOverlappedExposure(&has));
    EXPECT_FALSE(has);
    EXPECT_TRUE(io.Balanced());
}

TEST(OverlappedExposureControlEmpty, HasNothingAndSendsNothing)
{
    OverlappedExposureControlEmpty& none = OverlappedExposureControlEmpty::App;
    none.SetNormal(15.8f);
    none.SetShort(3);
    none.SetNone();
    none.SendToCamera();
    EXPECT_EQ(none.GetShortGap(), 0.0f);
    bool has = true;
    EXPECT_FALSE(none.HasOverlappedExposure(&has));
    EXPECT_FALSE(has);
    EXPECT_FALSE(none.HasOverlappedExposure(nullptr));
}
