#include "exposure/threads/ExposureThreadStandard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "exposure/notify/WindowMessageStandard.h"
#include "platform/MessageWindow.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ExposureThreadRig.h"

namespace VexaTest {
namespace {

constexpr int TimeoutMs = 10000;

// A host that starts the next exposure from inside the exposure-ready message: the thread has
// already reported Idle and is still finishing its cycle, so the start is taken, and the
// thread must not reset it when it comes round.
TEST(ExposureThreadLostStartTest, AStartMadeFromTheMessageIsTheNextExposure)
{
    constexpr int Exposures = 100;
    RecordingLog log;
    ExposureThreadRig rig;
    auto& thread = rig.Make();
    std::atomic<int> accepted{0};
    rig.message.onFire = [&] {
        if (accepted.load() < Exposures && rig.StartExposure(0.01f))
            accepted++;
    };
    thread.Start();
    ASSERT_TRUE(rig.StartExposure(0.01f));
    ASSERT_TRUE(log.WaitForCount("ExposureThreadTime", Exposures + 1, TimeoutMs))
        << log.Count("ExposureThreadTime") << " published";
    EXPECT_EQ(accepted.load(), Exposures);
    EXPECT_EQ(log.Count("Not Waiting:"), 0u);
    EXPECT_EQ(rig.journal.Count("Control.DownloadExposure"), static_cast<size_t>(Exposures + 1));
}

// The same in real time, the way a host without a window system does it: its own thread
// drains a message window and starts an exposure for each message.
TEST(ExposureThreadLostStartTest, AHostDrainingARealMessageWindowGetsAnImageForEveryStart)
{
    constexpr int Exposures = 200;
    const VexaCore::HWND window = VexaCore::Platform::CreateMessageWindow();
    ASSERT_NE(window, nullptr);
    VexaCore::WindowMessageStandard message;
    message.Set(window, 0x8001, 1, 2);

    ExposureThreadRig rig;
    auto thread = std::make_unique<TestableExposureThread>(
        &rig.journal, static_cast<VexaCore::ICameraIO*>(&rig.io),
        static_cast<VexaCore::IVexaCameraDetails*>(&rig.Details()),
        static_cast<VexaCore::IManagableVexaCameraControl*>(&rig.sensor),
        static_cast<VexaCore::IExposureSettings*>(&rig.Settings()),
        static_cast<VexaCore::IExposureControl*>(&rig.control),
        static_cast<VexaCore::IGuidingControl*>(nullptr),
        static_cast<VexaCore::IPostProcessor*>(&rig.post),
        static_cast<VexaCore::IParDevice*>(nullptr),
        static_cast<VexaCore::IVexaCamera*>(&rig.camera),
        static_cast<VexaCore::IWindowMessage*>(&message));
    thread->Start();

    int accepted = 0;
    int received = 0;
    std::thread host([&] {
        VexaCore::Platform::WindowMessageRecord record;
        while (received < Exposures &&
               VexaCore::Platform::GetWindowMessage(window, &record, TimeoutMs)) {
            received++;
            if (received < Exposures && thread->StartExposure(&rig.Settings(), 0.01f, false, false))
                accepted++;
        }
    });
    const bool first = thread->StartExposure(&rig.Settings(), 0.01f, false, false);
    host.join();

    EXPECT_TRUE(first);
    EXPECT_EQ(received, Exposures);
    EXPECT_EQ(accepted, Exposures - 1);
    EXPECT_EQ(rig.control.Downloads(), Exposures);
    EXPECT_EQ(VexaCore::Platform::DroppedWindowMessages(window), 0);
    thread.reset();
    VexaCore::Platform::DestroyMessageWindow(window);
}

}   // namespace
}   // namespace VexaTest
