/*
 * Checks that the simulated USB bus behaves like libusb and records calls that break its rules.
 * Devices are plugged in under a number, and each context gets its own pointer for them, from
 * which handles are opened and transfers run. Blocking cases run the call on a second thread and
 * use a gate or latch to know that it is inside the bus before the next step. Hot-plug callbacks
 * and submitted transfers are delivered by the event pump. Tests release handles, lists and
 * contexts themselves, since leftovers count as violations at teardown.
 */
#include "sim/usb/SimUsbBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/usb/SimUsbPersonalityBase.h"
#include "support/usb/PatternDevice.h"
#include "support/usb/SimBusFixture.h"

using VexaSim::SimBulkRequest;
using VexaSim::SimBulkResult;
using VexaSim::SimCallKind;
using VexaSim::SimCallMatch;
using VexaSim::SimFault;
using VexaSim::SimGenericDevice;
using VexaTest::PatternDevice;

namespace {

// Upper limit for waits that should end promptly; it runs out only when a blocked call was not
// woken.
constexpr auto Generous = std::chrono::seconds(10);

// Sends a settable number of bytes, then has nothing more: a read asking for more than that
// moves what there is and then waits, as a device that stops half-way through a frame.
class TrickleDevice : public VexaSim::SimUsbPersonalityBase
{
public:
    TrickleDevice() : SimUsbPersonalityBase("trickle device", 0x1111, 0x2222) {}

    // Replaces the number on offer instead of adding to it. Locked because the read runs on
    // another thread.
    void Offer(int bytes)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        available_ = bytes;
    }
    // Counts down once a read has taken what there was and waits for more.
    std::latch waiting{1};

    int Control(VexaSim::SimControlRequest&) override { return LIBUSB_ERROR_PIPE; }
    // Moves what is available and reports Pending until the request is full. With 5 bytes offered
    // and 10 asked for, the first call moves 5 and leaves room for 5; a later call moves none and
    // stays pending.
    SimBulkResult Bulk(SimBulkRequest& request) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        int count = std::min(available_, request.Room());
        for (int i = 0; i < count; ++i)
            request.data[request.transferred + i] = 0x77;
        // Room() shrinks as this grows, so it must be updated before the check for a full request.
        request.transferred += count;
        available_ -= count;
        if (request.Room() == 0)
            return SimBulkResult::Done();
        // A pending request may be tried again, but a latch must not be counted down below zero,
        // so this happens once.
        if (!counted_) {
            counted_ = true;
            waiting.count_down();
        }
        return SimBulkResult::Pending();
    }

private:
    // Guards the two fields below, which the test thread and the reading thread share.
    std::mutex mutex_;
    int available_ = 0;
    bool counted_ = false;
};

class SimUsbBusTest : public VexaTest::SimBusFixture
{
protected:
    libusb_context* NewContext()
    {
        libusb_context* context = nullptr;
        EXPECT_EQ(bus.Init(&context), LIBUSB_SUCCESS);
        return context;
    }

    // The pointers of one listing, the list freed with its references dropped.
    std::vector<libusb_device*> List(libusb_context* context)
    {
        libusb_device** list = nullptr;
        ssize_t count = bus.GetDeviceList(context, &list);
        EXPECT_GE(count, 0);
        // A failed listing returns a negative count and leaves the list null; the guard turns that
        // into an empty vector.
        std::vector<libusb_device*> devices(list, list + (count < 0 ? 0 : count));
        // After this the pointers live on the context's own reference, which lasts while the
        // device is attached.
        bus.FreeDeviceList(list, 1);
        return devices;
    }

    // Looks up the device's pointer for this context first, since a handle belongs to the context
    // it was opened in.
    libusb_device_handle* OpenDevice(int device, libusb_context* context)
    {
        libusb_device_handle* handle = nullptr;
        EXPECT_EQ(bus.Open(bus.DevicePointer(device, context), &handle), LIBUSB_SUCCESS);
        return handle;
    }
};

// Pointers identify one arrival of a device in one context: they are stable between listings,
// differ between contexts and change on a replug.
TEST_F(SimUsbBusTest, EachContextHasItsOwnPointerAndAReplugGivesNewOnes)
{
    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_context* first = NewContext();
    libusb_context* second = NewContext();

    std::vector<libusb_device*> inFirst = List(first);
    std::vector<libusb_device*> inSecond = List(second);
    ASSERT_EQ(inFirst.size(), 1u);
    ASSERT_EQ(inSecond.size(), 1u);
    EXPECT_NE(inFirst[0], inSecond[0]);
    EXPECT_EQ(List(first), inFirst);   // the same arrival keeps its pointer

    bus.Replug(device);
    std::vector<libusb_device*> again = List(first);
    ASSERT_EQ(again.size(), 1u);
    // Compared with the old pointers of both contexts, so a value that merely moved to the other
    // context would be noticed.
    EXPECT_NE(again[0], inFirst[0]);
    EXPECT_NE(again[0], inSecond[0]);
    EXPECT_NE(List(second)[0], inSecond[0]);

    bus.Exit(first);
    bus.Exit(second);
}

TEST_F(SimUsbBusTest, ReferenceCountsFollowLibusb)
{
    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_context* context = NewContext();
    libusb_device* pointer = bus.DevicePointer(device, context);
    EXPECT_EQ(bus.ReferenceCount(pointer), 1);   // the context's own

    libusb_device** list = nullptr;
    ASSERT_EQ(bus.GetDeviceList(context, &list), 1);
    EXPECT_EQ(bus.ReferenceCount(pointer), 2);
    bus.FreeDeviceList(list, 1);
    EXPECT_EQ(bus.ReferenceCount(pointer), 1);

    // An explicit reference brings the count to 2 and an open handle to 3; closing and dropping
    // take it back to the context's 1.
    EXPECT_EQ(bus.RefDevice(pointer), pointer);
    EXPECT_EQ(bus.ReferenceCount(pointer), 2);
    libusb_device_handle* handle = nullptr;
    ASSERT_EQ(bus.Open(pointer, &handle), LIBUSB_SUCCESS);
    EXPECT_EQ(bus.ReferenceCount(pointer), 3);
    bus.Close(handle);
    bus.UnrefDevice(pointer);
    EXPECT_EQ(bus.ReferenceCount(pointer), 1);

    // Leaving drops the context's reference: the pointer is dead unless someone holds one.
    bus.Unplug(device);
    EXPECT_EQ(bus.ReferenceCount(pointer), 0);
    bus.Exit(context);
}

// Each row makes one forbidden call and expects a harmless result plus exactly one new violation
// with the given text.
TEST_F(SimUsbBusTest, StrictChecksRecordAndRefuse)
{
    libusb_context* context = NewContext();
    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_device* pointer = bus.DevicePointer(device, context);
    libusb_device_descriptor descriptor{};
    // Its address serves as a device pointer that the bus never gave out.
    int foreign = 0;

    struct Row
    {
        const char* fragment;
        std::function<int64_t()> call;
        int64_t result;
    };
    // The order matters: the last row unplugs the device, after which the pointer is dead for the
    // rows that need it.
    std::vector<Row> rows = {
        {"never handed out",
         [&] {
             return bus.GetDeviceDescriptor(reinterpret_cast<libusb_device*>(&foreign),
                                            &descriptor);
         },
         LIBUSB_ERROR_INVALID_PARAM},
        {"a null context", [&] {
             libusb_device** list = nullptr;
             return static_cast<int64_t>(bus.GetDeviceList(nullptr, &list));
         },
         LIBUSB_ERROR_INVALID_PARAM},
        {"a call on a closed handle", [&] {
             libusb_device_handle* handle = nullptr;
             bus.Open(pointer, &handle);
             bus.Close(handle);
             return static_cast<int64_t>(bus.ClaimInterface(handle, 0));
         },
         LIBUSB_ERROR_INVALID_PARAM},
        {"a device list freed twice", [&] {
             libusb_device** list = nullptr;
             bus.GetDeviceList(context, &list);
             bus.FreeDeviceList(list, 1);
             bus.FreeDeviceList(list, 1);
             // Still 1, so the second free did not drop a reference again.
             return static_cast<int64_t>(bus.ReferenceCount(pointer));
         },
         1},
        {"reference count is 0", [&] {
             // Unplugging drops the context's reference. The count is then 0, and taking a new one
             // yields null.
             bus.Unplug(device);
             return bus.RefDevice(pointer) == nullptr ? int64_t{0} : int64_t{1};
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fragment);
        size_t before = bus.Violations().size();
        EXPECT_EQ(row.call(), row.result);
        std::vector<VexaSim::SimViolation> violations = bus.Violations();
        // Stops the test on a mismatch, so that the last element exists and belongs to this row.
        ASSERT_EQ(violations.size(), before + 1);
        EXPECT_NE(violations.back().reason.find(row.fragment), std::string::npos)
            << violations.back().Describe();
        // Announced once the text has been checked, so the fixture does not treat it as
        // unexpected.
        ExpectViolation(row.fragment);
    }
    bus.Exit(context);
}

TEST_F(SimUsbBusTest, CloseDuringATransferOnTheHandleIsRefused)
{
    libusb_context* context = NewContext();
    int device = bus.Plug(std::make_shared<SimGenericDevice>(0x1111, 0x2222));
    libusb_device_handle* handle = OpenDevice(device, context);
    // The true makes the gate hold the call until its release instead of only reporting that it
    // was entered.
    VexaSim::SimGate gate = bus.Gate({SimCallKind::BulkTransfer, device}, true);

    auto read = std::async(std::launch::async, [&] {
        unsigned char byte = 0;
        int moved = -1;
        return bus.BulkTransfer(handle, 0x81, &byte, 1, &moved, 1);
    });
    // Without this the close could run before the read has begun and would then be legal.
    ASSERT_TRUE(gate.WaitEntered());
    bus.Close(handle);
    // The refused close leaves the handle open, so the running read can still use it.
    EXPECT_EQ(bus.NmrOpenHandles(), 1);
    gate.Release();
    // The device has nothing to send, so once released the read ends by its 1 ms limit. Collecting
    // the result also ensures that the transfer is over before the second close.
    EXPECT_EQ(read.get(), LIBUSB_ERROR_TIMEOUT);
    bus.Close(handle);
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
    bus.Exit(context);
    ExpectViolation("Close during a transfer");
}

TEST_F(SimUsbBusTest, TeardownReportsWhatWasLeftBehind)
{
    // A bus of its own keeps these deliberate leftovers out of the fixture's checks.
    VexaSim::SimUsbBus local;
    int device = local.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_context* context = nullptr;
    ASSERT_EQ(local.Init(&context), LIBUSB_SUCCESS);
    libusb_device** list = nullptr;
    ASSERT_EQ(local.GetDeviceList(context, &list), 1);   // never freed
    local.RefDevice(local.DevicePointer(device, context));   // never dropped
    libusb_device_handle* handle = nullptr;
    ASSERT_EQ(local.Open(local.DevicePointer(device, context), &handle), LIBUSB_SUCCESS);
    ASSERT_NE(local.AllocTransfer(0), nullptr);

    std::vector<std::string> reasons;
    for (const VexaSim::SimViolation& violation : local.CheckTeardown())
        reasons.push_back(violation.reason);
    // Looks for the text in any of the reasons, so the order of the reports does not matter.
    auto has = [&](const std::string& fragment) {
        for (const std::string& reason : reasons)
            if (reason.find(fragment) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("context was not exited"));
    EXPECT_TRUE(has("was left open"));
    EXPECT_TRUE(has("device list was not freed"));
    EXPECT_TRUE(has("transfer was not freed"));
    // One from the list, one from RefDevice; the handle's own is reported as the open handle.
    EXPECT_TRUE(has("2 reference(s) to device 1 leaked"));
}

TEST_F(SimUsbBusTest, AReadWithNothingToSendWaitsOutItsTimeLimit)
{
    libusb_context* context = NewContext();
    int device = bus.Plug(std::make_shared<SimGenericDevice>(0x1111, 0x2222));
    libusb_device_handle* handle = OpenDevice(device, context);
    unsigned char buffer[8];
    int moved = -1;

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.BulkTransfer(handle, 0x81, buffer, 8, &moved, 50), LIBUSB_ERROR_TIMEOUT);
    // Only a lower bound is checked; an upper one would depend on the load of the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(moved, 0);

    // Without a time limit only the bus's watchdog ends it, and that is a violation.
    bus.SetWatchdogMs(20);
    // A limit of 0 means no limit in libusb, so without the 20 ms watchdog this call would block
    // for good.
    EXPECT_EQ(bus.BulkTransfer(handle, 0x81, buffer, 8, &moved, 0), LIBUSB_ERROR_TIMEOUT);
    ExpectViolation("watchdog");

    bus.Close(handle);
    bus.Exit(context);
}

TEST_F(SimUsbBusTest, TransferSizesBeyondWhatLinuxAcceptsFailAtOnce)
{
    libusb_context* context = NewContext();
    auto pattern = std::make_shared<PatternDevice>(0xF0C5, 0xDF29);
    int device = bus.Plug(pattern);
    libusb_device_handle* handle = OpenDevice(device, context);

    // The cap is inclusive: 1025 bytes fail and 1024 pass.
    bus.SetBulkTransferCap(1024);
    std::vector<unsigned char> buffer(4096);
    int moved = -1;
    EXPECT_EQ(bus.BulkTransfer(handle, 0x02, buffer.data(), 1025, &moved, 100),
              LIBUSB_ERROR_NO_MEM);
    // The call changed the count from -1 to 0 and the device received nothing, so the refusal
    // comes before any data moves.
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(pattern->BytesWritten(), 0u);
    EXPECT_EQ(bus.BulkTransfer(handle, 0x02, buffer.data(), 1024, &moved, 100), LIBUSB_SUCCESS);
    EXPECT_EQ(moved, 1024);
    // Zero removes the cap, and 4096 bytes pass in one transfer.
    bus.SetBulkTransferCap(0);
    EXPECT_EQ(bus.BulkTransfer(handle, 0x02, buffer.data(), 4096, &moved, 100), LIBUSB_SUCCESS);

    // Control transfers have a limit of their own, 4096 bytes, which lifting the bulk cap does not
    // change. The failure code differs too.
    std::vector<unsigned char> control(4097);
    EXPECT_EQ(bus.ControlTransfer(handle, 0xC0, 0x01, 0, 0, control.data(), 4097, 100),
              LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_EQ(bus.ControlTransfer(handle, 0xC0, 0x01, 0, 0, control.data(), 4096, 100), 4096);

    bus.Close(handle);
    bus.Exit(context);
}

TEST_F(SimUsbBusTest, UnplugEndsBlockedTransfersWithWhatTheyMoved)
{
    libusb_context* context = NewContext();
    auto trickle = std::make_shared<TrickleDevice>();
    int device = bus.Plug(trickle);
    libusb_device_handle* handle = OpenDevice(device, context);
    // Fewer bytes than the read asks for, so it moves 5 and then blocks.
    trickle->Offer(5);

    std::vector<unsigned char> buffer(10);
    int moved = -1;
    // Without a time limit, the unplug is what has to end this read.
    auto read = std::async(std::launch::async, [&] {
        return bus.BulkTransfer(handle, 0x81, buffer.data(), 10, &moved, 0);
    });
    // Ensures that the 5 bytes have moved; an unplug before that could end the read with a count
    // of 0.
    trickle->waiting.wait();
    bus.Unplug(device);
    ASSERT_EQ(read.wait_for(Generous), std::future_status::ready);
    // Collecting the result finishes the other thread's work, so the count it wrote can be read
    // afterwards.
    EXPECT_EQ(read.get(), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(moved, 5);

    // Afterwards the handle answers "no device", the listing omits the device, and Close works.
    EXPECT_EQ(bus.ClaimInterface(handle, 0), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(bus.BulkTransfer(handle, 0x81, buffer.data(), 1, &moved, 10),
              LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(List(context).empty());
    bus.Close(handle);
    bus.Exit(context);
}

TEST_F(SimUsbBusTest, AHeldTransferWaitsForItsReleaseOrItsDeviceLeaving)
{
    libusb_context* context = NewContext();
    int first = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    int second = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF2B));
    libusb_device_handle* a = OpenDevice(first, context);
    libusb_device_handle* b = OpenDevice(second, context);

    // The release comes first because the unplugging pass ends the device for good, and with it
    // the handle.
    for (bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "unplugged" : "released");
        // The device is left open with -1 and the match is on the handle, so reads on the other
        // handle are not held.
        VexaSim::SimGate gate = bus.Gate({SimCallKind::BulkTransfer, -1, a}, true);
        unsigned char byte = 0;
        int moved = -1;
        auto read = std::async(std::launch::async,
                               [&] { return bus.BulkTransfer(a, 0x81, &byte, 1, &moved, 100); });
        ASSERT_TRUE(gate.WaitEntered());
        // The device could answer at once, so still waiting after 20 ms shows that the gate holds
        // the call.
        EXPECT_EQ(read.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        if (unplug)
            bus.Unplug(first);
        else
            gate.Release();
        EXPECT_EQ(read.get(), unplug ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS);
        // The second device works on, whether the first one was released or has left.
        EXPECT_EQ(bus.BulkTransfer(b, 0x81, &byte, 1, &moved, 100), LIBUSB_SUCCESS);
    }
    bus.Close(a);
    bus.Close(b);
    bus.Exit(context);
}

TEST_F(SimUsbBusTest, InjectedFaultsHitTheChosenCall)
{
    libusb_context* context = NewContext();
    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_device* pointer = bus.DevicePointer(device, context);

    // Each fault is used up by one call: three opens fail with their codes, and the next one
    // succeeds. The injected "no device" does not detach the device either.
    for (int code : {LIBUSB_ERROR_ACCESS, LIBUSB_ERROR_BUSY, LIBUSB_ERROR_NO_DEVICE}) {
        SimFault fault;
        fault.match = {SimCallKind::Open, device};
        fault.code = code;
        bus.InjectFault(fault);
        libusb_device_handle* handle = nullptr;
        EXPECT_EQ(bus.Open(pointer, &handle), code);
        EXPECT_EQ(handle, nullptr);
    }
    libusb_device_handle* handle = OpenDevice(device, context);

    // The third bulk read on 0x81 moves 3 bytes and times out; the fifth stalls.
    SimFault partial;
    partial.match = {SimCallKind::BulkTransfer, device, nullptr, 0x81};
    // Lets two matching calls pass and hits the third.
    partial.skip = 2;
    partial.moved = 3;
    partial.code = LIBUSB_ERROR_TIMEOUT;
    bus.InjectFault(partial);
    SimFault stall;
    stall.match = {SimCallKind::BulkTransfer, device, nullptr, 0x81};
    // Both faults count every matching read from now on, including the one the other fault takes,
    // so skipping 4 hits the fifth read.
    stall.skip = 4;
    stall.code = LIBUSB_ERROR_PIPE;
    bus.InjectFault(stall);
    std::vector<int> results;
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        unsigned char buffer[8];
        // Reset for each read, so a count the bus failed to write would show as -1.
        int moved = -1;
        results.push_back(bus.BulkTransfer(handle, 0x81, buffer, 8, &moved, 100));
        counts.push_back(moved);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, LIBUSB_ERROR_TIMEOUT, 0, LIBUSB_ERROR_PIPE}));
    // The partial read reports its 3 bytes along with the time-out, while the stalled one reports
    // 0.
    EXPECT_EQ(counts, (std::vector<int>{8, 8, 3, 8, 0}));

    // A device that never answers, and one that leaves half-way through a transfer.
    SimFault silent;
    silent.match = {SimCallKind::BulkTransfer, device, nullptr, 0x02};
    silent.code = LIBUSB_ERROR_TIMEOUT;
    // Makes the call use up its 30 ms before failing, where the faults above return their code
    // without waiting.
    silent.waitForTimeout = true;
    bus.InjectFault(silent);
    unsigned char out[8] = {};
    int moved = -1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus.BulkTransfer(handle, 0x02, out, 8, &moved, 30), LIBUSB_ERROR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(moved, 0);
    SimFault leaving;
    // No endpoint is given, so the next bulk transfer of this device in either direction matches.
    leaving.match = {SimCallKind::BulkTransfer, device};
    leaving.moved = 2;
    // The device leaves after 2 of 8 bytes. No code is set; the caller gets "no device" along with
    // the partial count.
    leaving.unplug = true;
    bus.InjectFault(leaving);
    EXPECT_EQ(bus.BulkTransfer(handle, 0x02, out, 8, &moved, 100), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(moved, 2);
    EXPECT_FALSE(bus.IsAttached(device));

    SimFault listing;
    // Listing and initialising concern no single device, so the match names just the kind of call.
    listing.match = {SimCallKind::GetDeviceList};
    listing.code = LIBUSB_ERROR_NO_MEM;
    bus.InjectFault(listing);
    libusb_device** list = nullptr;
    EXPECT_EQ(bus.GetDeviceList(context, &list), LIBUSB_ERROR_NO_MEM);

    SimFault init;
    init.match = {SimCallKind::Init};
    init.code = LIBUSB_ERROR_OTHER;
    bus.InjectFault(init);
    libusb_context* refused = nullptr;
    EXPECT_EQ(bus.Init(&refused), LIBUSB_ERROR_OTHER);
    // A refused context needs no exit; the pointer stays null.
    EXPECT_EQ(refused, nullptr);

    bus.Close(handle);
    bus.Exit(context);
}

// By default a new handle differs from the one just closed, which keeps use of a stale handle
// detectable. Real handles are pointers whose memory may be given out again, and the option
// reproduces that.
TEST_F(SimUsbBusTest, AnOptionHandsOutTheLastClosedHandleValueAgain)
{
    libusb_context* context = NewContext();
    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_device_handle* first = OpenDevice(device, context);
    bus.Close(first);
    libusb_device_handle* second = OpenDevice(device, context);
    EXPECT_NE(second, first);
    bus.Close(second);

    bus.SetReuseClosedHandles(true);
    libusb_device_handle* third = OpenDevice(device, context);
    EXPECT_EQ(third, second);
    // The reused value counts as open again, although the same value was closed before.
    EXPECT_EQ(bus.ClaimInterface(third, 0), LIBUSB_SUCCESS);
    bus.Close(third);
    bus.Exit(context);
}

// Leaves the bus from inside its own handler, as a bridge that re-enumerates after a request.
class LeavingDevice : public VexaSim::SimUsbPersonalityBase
{
public:
    LeavingDevice() : SimUsbPersonalityBase("leaving device", 0x04B4, 0x00F3) {}
    int Control(VexaSim::SimControlRequest&) override
    {
        // Runs while the bus is still handling this device's transfer, so the bus must allow a
        // detach from within the call.
        Link()->Unplug();
        return 0;
    }
    SimBulkResult Bulk(SimBulkRequest&) override { return SimBulkResult::Pending(); }
};

TEST_F(SimUsbBusTest, ADeviceCanLeaveFromItsOwnHandlerAndComeBackWithNewPointers)
{
    libusb_context* context = NewContext();
    auto leaving = std::make_shared<LeavingDevice>();
    int device = bus.Plug(leaving);
    libusb_device* before = bus.DevicePointer(device, context);
    libusb_device_handle* handle = OpenDevice(device, context);
    // The request still returns the handler's own 0; the departure shows from the next call on.
    EXPECT_EQ(bus.ControlTransfer(handle, 0x40, 0xA0, 0, 0, nullptr, 0, 100), 0);
    EXPECT_FALSE(bus.IsAttached(device));
    EXPECT_EQ(bus.ClaimInterface(handle, 0), LIBUSB_ERROR_NO_DEVICE);
    bus.Close(handle);

    // The identity changes while the device is detached, so the new arrival is listed with it from
    // the start.
    leaving->SetIdentity(0xF0C5, 0xDFC0);
    leaving->Link()->Plug();
    std::vector<libusb_device*> listed = List(context);
    ASSERT_EQ(listed.size(), 1u);
    // The old pointer stood for the earlier arrival and does not come back.
    EXPECT_NE(listed[0], before);
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(bus.GetDeviceDescriptor(listed[0], &descriptor), LIBUSB_SUCCESS);
    EXPECT_EQ(descriptor.idProduct, 0xDFC0);
    bus.Exit(context);
}

// --- Hot-plug ---

struct HotplugLog
{
    std::mutex mutex;
    std::vector<std::pair<libusb_device*, libusb_hotplug_event>> events;
    std::vector<std::thread::id> threads;
    int answer = 0;
};

int LIBUSB_CALL Record(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                       void* userData)
{
    auto* log = static_cast<HotplugLog*>(userData);
    std::lock_guard<std::mutex> hold(log->mutex);
    log->events.emplace_back(device, event);
    log->threads.push_back(std::this_thread::get_id());
    // libusb keeps a registration when the callback returns 0 and drops it on 1, so tests choose
    // through this field.
    return log->answer;
}

TEST_F(SimUsbBusTest, HotplugCallbacksRunOnThePumpingThreadWithThatContextsPointer)
{
    // Kept below the 10 seconds of Generous, so a pump bounded by this limit ends within the wait
    // further down.
    bus.SetEventWaitLimitMs(5000);
    libusb_context* context = NewContext();
    HotplugLog log;
    libusb_hotplug_callback_handle first = 0;
    libusb_hotplug_callback_handle second = 0;
    // The 3 combines arrival (1) and departure (2); the -1 values match any vendor, product and
    // class. No flag asks for devices already present.
    ASSERT_EQ(bus.HotplugRegister(context, 3, 0, -1, -1, -1, Record, &log, &first), 0);
    ASSERT_EQ(bus.HotplugRegister(context, 3, 0, 0x9999, -1, -1, Record, &log, &second), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    // Taken while the device is attached, to be compared with the pointer the callback receives.
    libusb_device* pointer = bus.DevicePointer(device, context);
    std::thread::id pump;
    // The arrival is pumped on a thread of its own and the departure on this one, so the recorded
    // thread ids show who ran the callback. The join makes the id readable here.
    std::thread([&] {
        pump = std::this_thread::get_id();
        int completed = 0;
        bus.HandleEventsCompleted(context, &completed);
    }).join();
    bus.Unplug(device);
    int completed = 0;
    bus.HandleEventsCompleted(context, &completed);

    // The second registration wants another vendor and hears nothing.
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], std::make_pair(pointer, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED));
    EXPECT_EQ(log.events[1], std::make_pair(pointer, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT));
    EXPECT_EQ(log.threads[0], pump);
    EXPECT_EQ(log.threads[1], std::this_thread::get_id());
    // The event had to keep the pointer valid until its callback ran, although the device had
    // already left.
    EXPECT_EQ(bus.ReferenceCount(pointer), 0);   // the event's reference is gone again

    // A callback that answers 1 is deregistered.
    log.answer = 1;
    // Plugging in by number brings the known device back. This arrival is the third event, and its
    // answer of 1 ends the registration.
    bus.Plug(device);
    bus.HandleEventsCompleted(context, &completed);
    bus.Unplug(device);
    auto pumped = std::async(std::launch::async, [&] {
        int done = 0;
        return bus.HandleEventsCompleted(context, &done);
    });
    ASSERT_EQ(pumped.wait_for(Generous), std::future_status::ready);
    // The departure adds no fourth entry, because nobody is registered for it any more.
    EXPECT_EQ(log.events.size(), 3u);

    // The first registration removed itself, so one is left to drop.
    bus.HotplugDeregister(context, second);
    bus.Exit(context);
}

TEST_F(SimUsbBusTest, DeregisteringWakesAPumpAndTheWakeSticks)
{
    libusb_context* context = NewContext();
    HotplugLog log;
    libusb_hotplug_callback_handle handle = 0;
    ASSERT_EQ(bus.HotplugRegister(context, 3, 0, -1, -1, -1, Record, &log, &handle), 0);

    // A pump that is blocked is woken ...
    VexaSim::SimGate entered = bus.Gate({SimCallKind::HandleEvents}, false);
    // The gate was made with false: it reports that the pump has entered but does not hold it, so
    // what blocks here is the wait for events.
    auto pumped = std::async(std::launch::async, [&] {
        int completed = 0;
        return bus.HandleEventsCompleted(context, &completed);
    });
    ASSERT_TRUE(entered.WaitEntered());
    // Shows that the pump really waits; otherwise its return below would not prove that
    // deregistering woke it.
    EXPECT_EQ(pumped.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    bus.HotplugDeregister(context, handle);
    ASSERT_EQ(pumped.wait_for(Generous), std::future_status::ready);

    // ... and with nobody waiting, the next pump returns at once.
    ASSERT_EQ(bus.HotplugRegister(context, 3, 0, -1, -1, -1, Record, &log, &handle), 0);
    // No pump is running now, so the wake has to be remembered until the next one starts.
    bus.HotplugDeregister(context, handle);
    auto next = std::async(std::launch::async, [&] {
        int completed = 0;
        return bus.HandleEventsCompleted(context, &completed);
    });
    ASSERT_EQ(next.wait_for(Generous), std::future_status::ready);

    // A set completion flag returns at once as well.
    int completed = 1;
    // The caller's work is already done, so the pump must not start waiting, even with no event
    // and no wake pending.
    EXPECT_EQ(bus.HandleEventsCompleted(context, &completed), 0);

    // Registrations can be refused.
    SimFault refuse;
    refuse.match = {SimCallKind::HotplugRegister};
    refuse.code = LIBUSB_ERROR_NOT_SUPPORTED;
    bus.InjectFault(refuse);
    EXPECT_EQ(bus.HotplugRegister(context, 3, 0, -1, -1, -1, Record, &log, &handle),
              LIBUSB_ERROR_NOT_SUPPORTED);
    bus.Exit(context);
}

// Counts its runs through the user data, which must point to an int that outlives the transfer.
void LIBUSB_CALL Completed(libusb_transfer* transfer)
{
    *static_cast<int*>(transfer->user_data) += 1;
}

TEST_F(SimUsbBusTest, ASubmittedTransferCompletesInTheNextEventPump)
{
    libusb_context* context = NewContext();
    int device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
    libusb_device_handle* handle = OpenDevice(device, context);

    // Zero isochronous packets, as a bulk transfer needs none.
    libusb_transfer* transfer = bus.AllocTransfer(0);
    ASSERT_NE(transfer, nullptr);
    unsigned char buffer[16] = {};
    int calls = 0;
    // The transfer keeps pointers to the buffer and the counter, so both must stay alive until it
    // has completed.
    libusb_fill_bulk_transfer(transfer, handle, 0x81, buffer, 16, Completed, &calls, 100);
    ASSERT_EQ(bus.SubmitTransfer(transfer), LIBUSB_SUCCESS);
    // A transfer in flight cannot be submitted again; it becomes free once its completion has been
    // pumped.
    EXPECT_EQ(bus.SubmitTransfer(transfer), LIBUSB_ERROR_BUSY);
    int completed = 0;
    EXPECT_EQ(bus.HandleEventsCompleted(context, &completed), 0);
    // One run, so the refused second submit did not queue another completion.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(transfer->status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(transfer->actual_length, 16);
    EXPECT_EQ(buffer[1], PatternDevice::PatternByte(1));

    // A completed transfer can be submitted again without being filled anew.
    ASSERT_EQ(bus.SubmitTransfer(transfer), LIBUSB_SUCCESS);
    // Cancelling only asks for the end; the status is set when the pump delivers the completion.
    EXPECT_EQ(bus.CancelTransfer(transfer), LIBUSB_SUCCESS);
    bus.HandleEventsCompleted(context, &completed);
    EXPECT_EQ(transfer->status, LIBUSB_TRANSFER_CANCELLED);
    // Nothing is in flight any more, so there is nothing to cancel.
    EXPECT_EQ(bus.CancelTransfer(transfer), LIBUSB_ERROR_NOT_FOUND);

    // Freed after its last completion was delivered and before the handle it refers to is closed.
    bus.FreeTransfer(transfer);
    bus.Close(handle);
    bus.Exit(context);
}

} // namespace
