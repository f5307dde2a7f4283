/*
 * Runs the USB change detector on a simulated bus and checks that plugs and unplugs raise a shared
 * counter from 100, that waiting callers wake, and that shutdown and destruction finish. The
 * detector works on a thread of its own, so the fixture's Detector helper returns once that thread
 * handles events, and WaitForCount then gives it bounded time to count. Its sleeps go to a
 * recorder, which lets the tests check pauses without spending them. The last two tests replace
 * the simulated library object by the LibUSBStandard layer, first over simulated functions, then
 * over the machine's libusb.
 */
#include "device/detect/USBDetectorConsole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimLibUSB.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimUsbPersonalityBase.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::USBDetectorConsole;
using VexaSim::SimCallKind;
using VexaSim::SimGenericDevice;

namespace {

// The detector thread's waits, recorded instead of spent.
struct SleepLog
{
    // Static, because the recorder is handed over as a plain function with no object behind it.
    // The mutex is needed because the detector's thread appends while the test thread counts.
    static std::mutex mutex;
    static std::vector<int> sleeps;
    static void Record(int ms)
    {
        std::lock_guard<std::mutex> hold(mutex);
        sleeps.push_back(ms);
    }
    static int Count(int ms)
    {
        std::lock_guard<std::mutex> hold(mutex);
        int n = 0;
        for (int s : sleeps)
            n += s == ms;
        return n;
    }
};
std::mutex SleepLog::mutex;
std::vector<int> SleepLog::sleeps;

class USBDetectorConsoleTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override
    {
        // The sleeper is set for the whole class, so the old one is kept and put back in TearDown;
        // otherwise later tests would go on recording here.
        previous_ = USBDetectorConsole::SetSleeper(&SleepLog::Record);
        std::lock_guard<std::mutex> hold(SleepLog::mutex);
        // The list outlives a test, so waits recorded by an earlier one would be counted again.
        SleepLog::sleeps.clear();
    }
    void TearDown() override
    {
        USBDetectorConsole::SetSleeper(previous_);
        VexaTest::SimBusFixture::TearDown();
    }

    // Builds a detector and waits until its own thread pumps events (on a context that no
    // earlier detector pumped), so that plugs from now on are seen.
    std::unique_ptr<USBDetectorConsole> Detector(VexaCore::ILibUSB& usb, bool debug = false)
    {
        // Contexts on which events were already handled. A detector still running from earlier in
        // the test keeps adding such calls, and they must not be taken for the new one's.
        std::set<const void*> earlier;
        for (const VexaSim::SimCall& call : bus.Calls(SimCallKind::HandleEvents))
            earlier.insert(call.context);
        // Placed before the detector is built, so that its thread's first event wait cannot slip
        // past the gate.
        VexaSim::SimGate pumping = bus.Gate({SimCallKind::HandleEvents}, false);
        auto detector = std::make_unique<USBDetectorConsole>(&usb, debug);
        // An entry may belong to an older detector, so the loop waits for one more each time until
        // a context outside the earlier set appears.
        for (int entered = 1;; ++entered) {
            if (!pumping.WaitEntered(entered)) {
                // ASSERT macros return without a value and so cannot be used in a function that
                // returns a detector.
                ADD_FAILURE() << "the detector never waited for events";
                break;
            }
            bool own = false;
            for (const VexaSim::SimCall& call : bus.Calls(SimCallKind::HandleEvents))
                own |= earlier.count(call.context) == 0;
            if (own)
                break;
        }
        return detector;
    }

    // Waits (bounded) until the shared count reaches at least target.
    static bool WaitForCount(USBDetectorConsole& detector, int target)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (detector.ChangeCount() < target) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Waiting in slices of 100 ms lets the loop check the deadline again even when no
            // change is signalled.
            detector.WaitForDeviceChanged(100);
        }
        // The loop also ends when the count has gone past the target, and that is a failure:
        // waiting for 101 and finding 102 means a change was counted twice.
        return detector.ChangeCount() == target;
    }

    int PlugCamera() { return bus.Plug(std::make_shared<SimGenericDevice>(0x1234, 0x5678)); }

    VexaSim::SimLibUSB usb{bus};

private:
    USBDetectorConsole::Sleeper previous_ = nullptr;
};

TEST_F(USBDetectorConsoleTest, ArrivalsAndRemovalsCountFrom100)
{
    auto detector = Detector(usb);
    EXPECT_EQ(detector->ChangeCount(), 100);
    int camera = PlugCamera();
    EXPECT_TRUE(WaitForCount(*detector, 101));
    bus.Unplug(camera);
    EXPECT_TRUE(WaitForCount(*detector, 102));
    EXPECT_EQ(USBDetectorConsole::USBChangeCounter.load(), 102);
}

TEST_F(USBDetectorConsoleTest, ASecondDetectorResetsTheSharedCountAndBothCount)
{
    auto first = Detector(usb);
    PlugCamera();
    ASSERT_TRUE(WaitForCount(*first, 101));
    // Constructing the second detector sets the count back from 101 to 100, also for the first,
    // because the counter is static.
    auto second = Detector(usb);
    EXPECT_EQ(first->ChangeCount(), 100);
    EXPECT_EQ(second->ChangeCount(), 100);
    // Each detector has a context of its own and counts the plug there.
    PlugCamera();
    // One plug raises the count by two, 100 to 102, since both detectors add to the same counter.
    EXPECT_TRUE(WaitForCount(*second, 102));
    EXPECT_EQ(first->ChangeCount(), 102);
}

TEST_F(USBDetectorConsoleTest, NeedsUpdateComparesWithTheLastSeenCount)
{
    auto detector = Detector(usb);
    int last = 100;
    EXPECT_FALSE(detector->NeedsUpdate(&last));
    EXPECT_EQ(last, 100);
    // Any difference counts, not just a higher count, so -1 serves as "nothing seen yet". The call
    // stores the current count, which makes a repeated call answer false.
    last = -1;
    EXPECT_TRUE(detector->NeedsUpdate(&last));
    EXPECT_EQ(last, 100);
    last = 97;
    EXPECT_TRUE(detector->NeedsUpdate(&last));
    EXPECT_EQ(last, 100);
}

// With debug on, the callback reads the device's descriptor before it takes the mutex; a test
// that holds the mutex sees it arrive there and the count stay until it lets go.
TEST_F(USBDetectorConsoleTest, APlugWhileTheMutexIsHeldIsCountedAfterUnlock)
{
    // Declared before the detector, so it is destroyed after it and can still take lines from the
    // detector's thread.
    VexaTest::RecordingLog log;
    auto detector = Detector(usb, true);
    // Set before the plug, so that the callback's descriptor read is caught; that read is the sign
    // that the callback has reached the mutex.
    VexaSim::SimGate described = bus.Gate({SimCallKind::GetDeviceDescriptor}, false);
    detector->Lock();
    PlugCamera();
    ASSERT_TRUE(described.WaitEntered(1));
    detector->WaitForDeviceChanged(50);  // a short, bounded look for a count that must not come
    EXPECT_EQ(detector->ChangeCount(), 100);
    // The arrival line is held back by the mutex as well, not just the count.
    EXPECT_FALSE(log.Contains("Add Device"));
    detector->Unlock();
    EXPECT_TRUE(WaitForCount(*detector, 101));
}

TEST_F(USBDetectorConsoleTest, WaitForDeviceChangedWakesOnAPlugAndEndsAtShutdown)
{
    auto detector = Detector(usb);
    // The latch drops just before the wait begins, so the plug may come first. The wait still
    // returns true, because a signal stays set until some wait takes it.
    std::latch waiting(1);
    auto waiter = std::async(std::launch::async, [&] {
        waiting.count_down();
        return detector->WaitForDeviceChanged(500);
    });
    waiting.wait();
    PlugCamera();
    EXPECT_TRUE(waiter.get());
    ASSERT_TRUE(WaitForCount(*detector, 101));

    std::latch blocked(1);
    auto released = std::async(std::launch::async, [&] {
        blocked.count_down();
        // Drain any set left by the plug, then block without a limit.
        detector->WaitForDeviceChanged(0);
        return detector->WaitForDeviceChanged(-1);
    });
    blocked.wait();
    // Shutdown must release a wait that has no time limit, and the result is false because no
    // change came. Later waits return false too instead of blocking.
    detector->Shutdown();
    EXPECT_FALSE(released.get());
    EXPECT_FALSE(detector->WaitForDeviceChanged(-1));
}

TEST_F(USBDetectorConsoleTest, DestructionIsPromptAlsoRightAfterConstruction)
{
    // The detector is destroyed at once, when its thread may hardly have started; many rounds vary
    // how far it gets.
    for (int i = 0; i < 200; ++i) {
        USBDetectorConsole detector(&usb, false);
    }
    auto detector = Detector(usb);
    detector.reset();
    // A context that was initialized must also be closed, however early the detector was stopped.
    EXPECT_EQ(bus.CountCalls(SimCallKind::Init), bus.CountCalls(SimCallKind::Exit));
}

TEST_F(USBDetectorConsoleTest, WithoutEventsTheCountNeverMoves)
{
    struct Case
    {
        const char* what;
        VexaSim::SimFault fault;
    };
    VexaSim::SimFault registration;
    registration.match.kind = SimCallKind::HotplugRegister;
    // This libusb code is -12, the number in the case name below.
    registration.code = LIBUSB_ERROR_NOT_SUPPORTED;
    VexaSim::SimFault init;
    init.match.kind = SimCallKind::Init;
    init.code = LIBUSB_ERROR_OTHER;
    for (const Case& c : {Case{"registration -12", registration}, Case{"failed Init", init}}) {
        VexaTest::RecordingLog log;
        bus.InjectFault(c.fault);
        // Built directly, since the Detector helper waits for an event call that never comes in
        // these cases.
        auto detector = std::make_unique<USBDetectorConsole>(&usb, true);
        // The constructor's line has no colon, so this text matches only what is logged later, and
        // the camera is not plugged too early.
        ASSERT_TRUE(log.WaitFor("USBDetectorConsole: ", 20000)) << c.what;
        int camera = PlugCamera();
        detector->WaitForDeviceChanged(50);
        EXPECT_EQ(detector->ChangeCount(), 100) << c.what;
        detector.reset();
        bus.Unplug(camera);
        // The comparison adds up to 1: a failed Init yields no context, so no Exit belongs to it.
        EXPECT_EQ(bus.CountCalls(SimCallKind::Init) - (c.fault.match.kind == SimCallKind::Init),
                  bus.CountCalls(SimCallKind::Exit))
            << c.what;
        EXPECT_EQ(bus.CountCalls(SimCallKind::HandleEvents), 0) << c.what;
        // Both cases share one bus, so the call counts and the fault must be cleared before the
        // next round.
        bus.ClearTrace();
        bus.ClearFaults();
    }
}

TEST_F(USBDetectorConsoleTest, DebugOffWritesOnlyTheConstructorLineAndNeverPauses)
{
    VexaTest::RecordingLog log;
    auto detector = Detector(usb, false);
    PlugCamera();
    ASSERT_TRUE(WaitForCount(*detector, 101));
    // Destroying the detector ends its thread, so no further line can arrive while the log is
    // compared.
    detector.reset();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"USBDetectorConsole"});
    EXPECT_EQ(SleepLog::Count(1000), 0);
}

TEST_F(USBDetectorConsoleTest, DebugOnLogsTheThreadAndEveryChangeAndPausesAfterAnArrival)
{
    VexaTest::RecordingLog log;
    auto detector = Detector(usb, true);
    int camera = PlugCamera();
    ASSERT_TRUE(WaitForCount(*detector, 101));
    bus.Unplug(camera);
    ASSERT_TRUE(WaitForCount(*detector, 102));
    detector.reset();
    std::vector<std::string> lines = log.Lines();
    const std::vector<std::string> expected = {
        "USBDetectorConsole", "Thread_StaticThreadStart", "Hello from USB thread",
        "USBDetectorConsole: 1 1", "USB Thread - New", "Add Device: VID_1234&PID_5678",
        "USB Change 101\r\n", "Remove Device: VID_1234&PID_5678", "USB Change 102\r\n",
    };
    EXPECT_EQ(lines, expected);
    // There was one arrival and one removal but a single 1000 ms pause, so the removal does not
    // cause one.
    EXPECT_EQ(SleepLog::Count(1000), 1);
    EXPECT_GE(SleepLog::Count(10), 2);
}

// The system's own libusb layer on the simulated bus: the event wait takes no library lock, so
// listings, opens and closes on another context go on while the detector waits.
TEST_F(USBDetectorConsoleTest, CountsThroughTheLibUSBLayerWithoutBlockingOtherCalls)
{
    VexaSim::SimLibUSBFunctions functions(bus);
    {
        VexaCore::LibUSBStandard layer(functions.Table());
        // Plugged in before the detector exists and therefore not counted: the next plug brings
        // the count to 101, not 102.
        int camera = PlugCamera();
        auto detector = Detector(layer);
        libusb_context* context = nullptr;
        // A second context, used while the detector's thread waits on its own. A lock held during
        // that wait would block the calls from here on.
        ASSERT_TRUE(layer.Init(&context));
        libusb_device** list = nullptr;
        ASSERT_EQ(layer.GetDeviceList(context, &list), 1);
        libusb_device_handle* handle = nullptr;
        ASSERT_TRUE(layer.Open(list[0], &handle));
        EXPECT_TRUE(layer.Close(handle));
        layer.FreeDeviceList(list, 1);
        layer.Exit(context);
        PlugCamera();
        EXPECT_TRUE(WaitForCount(*detector, 101));
        bus.Unplug(camera);
        EXPECT_TRUE(WaitForCount(*detector, 102));
    }
}

TEST(USBDetectorConsoleRealLibusb, StartsAndEndsPromptly)
{
    VexaCore::LibUSBStandard layer;
    for (int i = 0; i < 3; ++i) {
        USBDetectorConsole detector(&layer, false);
        // Only a lower bound, because real devices may come or go on the machine while the test
        // runs.
        EXPECT_GE(detector.ChangeCount(), 100);
    }
}

} // namespace
