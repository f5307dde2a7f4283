// The libusb layer over the real libusb of the machine; no devices are needed.
#include "device/usb/LibUSBStandard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>

#include "device/usb/LibUSBHotPlugHelper.h"
#include "support/common/RecordingLog.h"

using VexaCore::LibUSBHotPlugHelper;
using VexaCore::LibUSBStandard;

namespace {

constexpr auto Generous = std::chrono::seconds(10);

// Returning 0 keeps the callback registered; libusb drops a callback that returns 1.
int LIBUSB_CALL Ignore(libusb_context*, libusb_device*, libusb_hotplug_event, void*)
{
    return 0;
}

class RealLibUSBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, which is why it
        // checks the context for null.
        if (!usb.Init(&context))
            GTEST_SKIP() << "libusb cannot start on this machine";
    }
    void TearDown() override
    {
        if (context != nullptr)
            usb.Exit(context);
    }

    // Declared before usb and in place before SetUp calls Init, so the version line of that Init
    // is caught.
    VexaTest::RecordingLog log;
    LibUSBStandard usb;
    libusb_context* context = nullptr;
};

TEST_F(RealLibUSBTest, StartsLogsItsVersionAndLists)
{
    ASSERT_FALSE(log.Lines().empty());
    // rfind from position 0 is a prefix test. Only the major version is fixed, as the rest depends
    // on the installed libusb.
    EXPECT_EQ(log.Lines().front().rfind("LibusbVersion 1 ", 0), 0u) << log.Lines().front();

    libusb_device** list = nullptr;
    int64_t count = usb.GetDeviceList(context, &list);
    // A machine without USB devices gives 0, which is a good answer; negative values are libusb
    // errors.
    EXPECT_GE(count, 0);
    if (count >= 0) {
        EXPECT_TRUE(usb.FreeDeviceList(list, 1));
    }
}

TEST_F(RealLibUSBTest, InitWithoutAnOutPointerStartsLibusbsDefaultContext)
{
    EXPECT_TRUE(usb.Init(nullptr));
    EXPECT_TRUE(usb.Exit(nullptr));
}

TEST_F(RealLibUSBTest, DetachWakesABlockedEventPumpAndListingGoesOnMeanwhile)
{
    int callbackHandle = usb.HotPlugCallbackRegister(context, Ignore);
    if (callbackHandle < 0)
        GTEST_SKIP() << "no hot-plug support here: " << callbackHandle;

    // The latch only shows that the thread is running and about to pump. The timed wait further
    // down shows that it stays inside.
    std::latch pumping(1);
    auto pump = std::async(std::launch::async, [&] {
        pumping.count_down();
        int completed = 0;
        return usb.HandleEventsCompleted(context, &completed);
    });
    pumping.wait();
    // Without an event the pump stays in libusb (for up to a minute).
    EXPECT_EQ(pump.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    // Another context lists through the same layer while the pump waits.
    auto listing = std::async(std::launch::async, [&] {
        libusb_context* second = nullptr;
        // -100 lies below libusb's own codes, which end at -99, so a failed Init can be told from
        // a failed listing.
        if (!usb.Init(&second))
            return int64_t{-100};
        libusb_device** list = nullptr;
        int64_t count = usb.GetDeviceList(second, &list);
        if (count >= 0)
            usb.FreeDeviceList(list, 1);
        usb.Exit(second);
        return count;
    });
    ASSERT_EQ(listing.wait_for(Generous), std::future_status::ready);
    EXPECT_GE(listing.get(), 0);

    // The detach has to end the pump's wait, since no device event is expected; the ten seconds
    // are well below the pump's own minute.
    EXPECT_EQ(usb.HotPlugCallbackDetach(context, callbackHandle), 0);
    ASSERT_EQ(pump.wait_for(Generous), std::future_status::ready);
    EXPECT_EQ(pump.get(), 0);
}

TEST_F(RealLibUSBTest, AHotPlugHelperStartsAndStopsPromptly)
{
    auto helper = std::make_unique<LibUSBHotPlugHelper>(&usb);
    helper->Start(context);
    auto destroyed = std::async(std::launch::async, [&] { helper.reset(); });
    EXPECT_EQ(destroyed.wait_for(Generous), std::future_status::ready);
}

} // namespace
