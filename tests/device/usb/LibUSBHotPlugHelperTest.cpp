/*
 * Drives the hot-plug helper over the simulated bus and judges it from outside, by the bus's
 * record of calls, the count of started threads and the static device count. Each test builds a
 * helper and hands it to DestroyedPromptly, so a thread that does not stop becomes a failed check.
 * Where timing matters, a gate on the event call tells the test when the pump has come round
 * again.
 */
#include "device/usb/LibUSBHotPlugHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/PlatformThread.h"
#include "sim/usb/SimLibUSB.h"
#include "support/usb/PatternDevice.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::LibUSBHotPlugHelper;
using VexaCore::Platform::PlatformThread;
using VexaSim::SimCallKind;

namespace {

constexpr auto Generous = std::chrono::seconds(10);

class LibUSBHotPlugHelperTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(usb.Init(&context)); }
    void TearDown() override
    {
        usb.Exit(context);
        SimBusFixture::TearDown();
    }

    // Destroys the helper on another thread and tells whether that ended in good time.
    static bool DestroyedPromptly(std::unique_ptr<LibUSBHotPlugHelper> helper)
    {
        // The future comes from std::async, so its destructor waits for the task. The helper,
        // captured by reference, therefore outlives the reset even when the wait below runs out.
        auto destroyed = std::async(std::launch::async, [&] { helper.reset(); });
        return destroyed.wait_for(Generous) == std::future_status::ready;
    }

    VexaSim::SimLibUSB usb{bus};
    libusb_context* context = nullptr;
};

TEST_F(LibUSBHotPlugHelperTest, ArrivalsAndRemovalsKeepTheDeviceList)
{
    auto helper = std::make_unique<LibUSBHotPlugHelper>(&usb);
    // With false the gate holds nobody up; it only reports how often the pump has entered the
    // call.
    VexaSim::SimGate pumps = bus.Gate({SimCallKind::HandleEvents}, false);
    // Both counts are static and may not start at zero, so the test compares differences from
    // here.
    long threads = PlatformThread::StartedCount();
    int before = LibUSBHotPlugHelper::NmrDevices();

    helper->Start(context);
    helper->Start(context);
    EXPECT_EQ(PlatformThread::StartedCount() - threads, 1);

    // With nothing else happening, the pump waits in its n-th call until an event comes; it
    // has handled that event once it enters call n + 1.
    ASSERT_TRUE(pumps.WaitEntered(1));
    int device = bus.Plug(std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0xDF29));
    ASSERT_TRUE(pumps.WaitEntered(2));
    EXPECT_EQ(LibUSBHotPlugHelper::NmrDevices(), before + 1);

    int second = bus.Plug(std::make_shared<VexaTest::PatternDevice>(0xF0C5, 0xDF2B));
    ASSERT_TRUE(pumps.WaitEntered(3));
    EXPECT_EQ(LibUSBHotPlugHelper::NmrDevices(), before + 2);

    // The first arrival leaves first, so the count must fall from 2 to 1 above the baseline while
    // the second device is still plugged in.
    bus.Unplug(device);
    ASSERT_TRUE(pumps.WaitEntered(4));
    EXPECT_EQ(LibUSBHotPlugHelper::NmrDevices(), before + 1);
    bus.Unplug(second);
    ASSERT_TRUE(pumps.WaitEntered(5));
    EXPECT_EQ(LibUSBHotPlugHelper::NmrDevices(), before);

    EXPECT_TRUE(DestroyedPromptly(std::move(helper)));
    EXPECT_EQ(bus.CountCalls(SimCallKind::HotplugRegister), 1);
    EXPECT_EQ(bus.CountCalls(SimCallKind::HotplugDeregister), 1);
}

TEST_F(LibUSBHotPlugHelperTest, DestroyedRightAfterStartItDeregistersExactlyOnce)
{
    for (int i = 0; i < 50; ++i) {
        auto helper = std::make_unique<LibUSBHotPlugHelper>(&usb);
        helper->Start(context);
        ASSERT_TRUE(DestroyedPromptly(std::move(helper))) << "round " << i;
    }
    EXPECT_EQ(bus.CountCalls(SimCallKind::HotplugRegister), 50);
    EXPECT_EQ(bus.CountCalls(SimCallKind::HotplugDeregister), 50);
}

TEST_F(LibUSBHotPlugHelperTest, ARefusedRegistrationEndsTheThreadWithoutPumping)
{
    VexaSim::SimFault refuse;
    refuse.match.kind = SimCallKind::HotplugRegister;
    refuse.code = LIBUSB_ERROR_NOT_SUPPORTED;
    bus.InjectFault(refuse);
    auto helper = std::make_unique<LibUSBHotPlugHelper>(&usb);
    helper->Start(context);
    EXPECT_TRUE(DestroyedPromptly(std::move(helper)));
    // Without a registration there is nothing to pump for and no callback handle to give back, so
    // neither call may appear.
    EXPECT_EQ(bus.CountCalls(SimCallKind::HandleEvents), 0);
    EXPECT_EQ(bus.CountCalls(SimCallKind::HotplugDeregister), 0);
}

TEST_F(LibUSBHotPlugHelperTest, NeverStartedItEndsAtOnce)
{
    auto helper = std::make_unique<LibUSBHotPlugHelper>(&usb);
    EXPECT_TRUE(DestroyedPromptly(std::move(helper)));
    EXPECT_TRUE(bus.Trace().size() <= 2u);   // Init and its log level only
}

} // namespace
