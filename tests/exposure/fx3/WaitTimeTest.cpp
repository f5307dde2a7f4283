/*
 * Checks how long the FX3 wait policies let a thread wait for an exposure and what ends that wait.
 * TimeoutMs turns an exposure time into a timeout and reports through a flag whether the answer
 * can be used, while Wait blocks on a ThreadTrigger. The E2V policy also depends on a camera
 * option that it reaches through an atomic pointer, so its tests fill the fake options before they
 * ask the policy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/threading/ThreadTrigger.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeE2V.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX455.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeVexaPelda.h"
#include "support/exposure/Fx3ExposureDoubles.h"

using namespace VexaCore;

namespace {

// The member order matters: slot takes the address of options and policy the address of slot, so
// each is built after what it points to and destroyed before it.
struct E2vRig
{
    VexaTest::FakeCameraOptions options;
    std::atomic<ICameraSpecificOptions*> slot{&options};
    ExposureThreadFX3WaitTimeE2V policy{&slot};
};

TEST(WaitTimeTest, EachPolicyWaitsItsOwnTimeout)
{
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<ExposureThreadFX3WaitTime>()> make;
        int ms;
        // -1 is the timeout without limit. In the last row 0x7FFFFFF0 + 50 would pass the largest
        // int by 35, so 0x7FFFFFFF is expected.
        int expected;
    } rows[] = {
        {"Pelda waits the exposure time",
         [] { return std::make_unique<ExposureThreadFX3WaitTimeVexaPelda>(); }, 1000, 1000},
        {"IMX428 waits the exposure time",
         [] { return std::make_unique<ExposureThreadFX3WaitTimeSonyIMX428>(); }, 1000, 1000},
        {"IMX455 waits 50 ms longer",
         [] { return std::make_unique<ExposureThreadFX3WaitTimeSonyIMX455>(); }, 1000, 1050},
        {"a negative time waits without limit",
         [] { return std::make_unique<ExposureThreadFX3WaitTimeSonyIMX428>(); }, -5, -1},
        {"IMX455 with a negative time waits without limit",
         [] { return std::make_unique<ExposureThreadFX3WaitTimeSonyIMX455>(); }, -5, -1},
        {"the IMX455 extension saturates",
         [] { return std::make_unique<ExposureThreadFX3WaitTimeSonyIMX455>(); }, 0x7FFFFFF0,
         0x7FFFFFFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto policy = row.make();
        // Starts false, so the policy itself has to report success.
        bool ok = false;
        EXPECT_EQ(policy->TimeoutMs(row.ms, ok), row.expected);
        EXPECT_TRUE(ok);
    }
}

TEST(WaitTimeTest, TheE2VWaitFollowsTheAdcOptionAndRefusesAnUnreadableOne)
{
    const struct
    {
        const char* name;
        // The first byte picks the ADC: 1 keeps 1000, 0 gives 1000 + 4000 = 5000.
        std::vector<uint8_t> bytes;
        int result;
        bool present;
        bool ok;
        int expected;
    } rows[] = {
        {"the fast ADC waits the exposure time", {1, 0}, 0, true, true, 1000},
        {"the slow ADC waits 4000 ms longer", {0, 7}, 0, true, true, 5000},
        {"a failed read answers false", {1, 0}, 3, true, false, 0},
        {"a short read answers false", {1}, 0, true, false, 0},
        {"a missing option answers false", {}, 0, false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        E2vRig rig;
        if (row.present)
            rig.options.SetBytes(ExposureThreadFX3WaitTimeE2V::AdcSelectOption, row.bytes,
                                 row.result);
        // Starts as the opposite of the expected flag, so a policy that leaves it untouched fails.
        bool ok = !row.ok;
        const int timeout = rig.policy.TimeoutMs(1000, ok);
        EXPECT_EQ(ok, row.ok);
        if (row.ok) {
            EXPECT_EQ(timeout, row.expected);
        }
        // A refused read answers without waiting: an unlimited wait would never return here.
        ThreadTrigger trigger;
        trigger.Open("WaitTimeTest");
        if (row.ok)
            trigger.Set();
        // In the accepted rows the trigger was set before the wait began, so the signal must be
        // kept until Wait takes it.
        EXPECT_EQ(rig.policy.Wait(-1, &trigger), row.ok);
    }
}

TEST(WaitTimeTest, TheE2VWaitWithoutAnOptionTableAnswersFalse)
{
    std::atomic<ICameraSpecificOptions*> slot{nullptr};
    ExposureThreadFX3WaitTimeE2V policy(&slot);
    bool ok = true;
    policy.TimeoutMs(1000, ok);
    EXPECT_FALSE(ok);
}

// A signal of the wake-up trigger ends every kind's wait: the wait has no limit here, so only
// the signal can end it.
TEST(WaitTimeTest, ASignalEndsEveryKindOfWaitEarly)
{
    E2vRig e2v;
    // The option must be readable, or the E2V policy would refuse at once and the loop below would
    // never see a waiter.
    e2v.options.SetBytes(ExposureThreadFX3WaitTimeE2V::AdcSelectOption, {0, 0});
    ExposureThreadFX3WaitTimeVexaPelda pelda;
    ExposureThreadFX3WaitTimeSonyIMX428 imx428;
    ExposureThreadFX3WaitTimeSonyIMX455 imx455;
    ExposureThreadFX3WaitTime* policies[] = {&pelda, &imx428, &imx455, &e2v.policy};
    for (ExposureThreadFX3WaitTime* policy : policies) {
        ThreadTrigger trigger;
        trigger.Open("WaitTimeTest");
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            EXPECT_TRUE(policy->Wait(-1, &trigger));
            done = true;
        });
        // Set comes only once the thread is counted as waiting, so the test covers waking a
        // blocked thread and not a signal left earlier.
        while (trigger.Waiters() == 0)
            std::this_thread::yield();
        EXPECT_FALSE(done.load());
        trigger.Set();
        waiter.join();
        EXPECT_TRUE(done.load());
    }
}

}   // namespace
