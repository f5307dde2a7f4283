/*
 * Checks the libusb layer call by call against a simulated bus that stands behind the libusb
 * function table. Injected faults choose what the bus answers, and the tests compare the layer's
 * return values, its log lines and the bus's call trace with what is expected. The later tests
 * deal with locking: gates hold or report a call on one thread while others try to get through,
 * and the number of lock records is followed through closing, reopening and shutdown. The fixture
 * supplies one open handle, and tests that open more close them themselves.
 */
#include "device/usb/LibUSBStandard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/usb/BulkTimingTrace.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "support/usb/PatternDevice.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::LibUSBStandard;
using VexaSim::SimCallKind;
using VexaSim::SimFault;
using VexaTest::PatternDevice;
using VexaTest::RecordingLog;

namespace {

constexpr auto Generous = std::chrono::seconds(10);

// The log shows a handle as an int, so the expected text is made with the same narrowing.
int HandleValue(const libusb_device_handle* handle)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(handle));
}

// Builds a fault for one kind of call. For example, Fault(BulkTransfer, -7, 5) makes a bulk
// transfer end with a timeout after 5 bytes; moved is left at -1 where a test does not set a byte
// count.
SimFault Fault(SimCallKind kind, int code, int moved = -1)
{
    SimFault fault;
    fault.match.kind = kind;
    fault.code = code;
    fault.moved = moved;
    return fault;
}

// LibUSBStandard over the simulated bus through the libusb function table: one context, a
// pattern device and an open handle on it.
class LibUSBStandardTest : public VexaTest::SimBusFixture
{
protected:
    // The device is plugged in first because Open needs its pointer, and that pointer also needs
    // the context from Init. The log starts last, so the version line of this Init is not in it
    // and a test sees only the lines it causes itself.
    void SetUp() override
    {
        device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
        ASSERT_TRUE(usb.Init(&context));
        ASSERT_TRUE(usb.Open(Pointer(device), &handle));
        log.emplace();
    }
    // Undoes SetUp from the end: the log stops before Close and Exit can write to it, and the
    // handle is closed before its context, as libusb requires.
    void TearDown() override
    {
        log.reset();
        usb.SetAllowDebugPrint(false);
        usb.Close(handle);
        usb.Exit(context);
        SimBusFixture::TearDown();
    }

    // The pointer is looked up for the fixture's context, so it belongs with calls on that context
    // and not with those on a second one.
    libusb_device* Pointer(int id) { return bus.DevicePointer(id, context); }

    // Must stay above usb, whose initializer takes its table from here; members are built in the
    // order of declaration.
    VexaSim::SimLibUSBFunctions functions{bus};
    LibUSBStandard usb{functions.Table()};
    int device = 0;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    // Optional, so that recording can begin and end inside the test instead of spanning the
    // fixture's whole life.
    std::optional<RecordingLog> log;
};

TEST_F(LibUSBStandardTest, ConvertsLibusbAnswersAndWritesTheFixedLogLines)
{
    // One call with its setting and outcome. The result is widened to int64_t so that booleans (0
    // or 1), byte counts and negative libusb codes fit into one table.
    struct Row
    {
        const char* name;
        std::optional<SimFault> fault;
        bool allow;
        std::function<int64_t()> call;
        int64_t result;
        std::vector<std::string> lines;   // "%h" stands for the handle value
    };
    unsigned char data[16] = {};
    auto bulk = [&](uint8_t endpoint) {
        int moved = 0;
        return int64_t{usb.BulkTransfer(handle, endpoint, data, 16, moved, 100)};
    };
    auto read = [&] {
        // Asks for 9 bytes. The rows that move only 5 show that BulkRead answers by status and not
        // by amount: 1 when the code is 0, 0 when it is -7.
        int length = 9;
        return int64_t{usb.BulkRead(handle, 0x81, length, data, 100)};
    };
    libusb_device_descriptor descriptor{};

    // The answers are not uniform, and callers depend on that. Reset and SetConfiguration give 1
    // even when refused, ClaimInterface and Open give 0, ControlTransfer passes the libusb code
    // on, and BulkWrite gives the bytes moved or -1. Logging differs too: Reset writes its first
    // line even with printing off, and a bulk timeout (-7) writes nothing where a stall (-9) does.
    std::vector<Row> rows = {
        {"Reset refused, allowed", Fault(SimCallKind::ResetDevice, -4), true,
         [&] { return int64_t{usb.Reset(handle)}; }, 1,
         {"LibUSBStandard::Reset", "LibUSB Reset Failed: -4"}},
        {"Reset refused, quiet", Fault(SimCallKind::ResetDevice, -4), false,
         [&] { return int64_t{usb.Reset(handle)}; }, 1, {"LibUSBStandard::Reset"}},
        {"Reset", std::nullopt, true, [&] { return int64_t{usb.Reset(handle)}; }, 1,
         {"LibUSBStandard::Reset"}},
        {"SetConfiguration refused, allowed", Fault(SimCallKind::SetConfiguration, -5), true,
         [&] { return int64_t{usb.SetConfiguration(handle, 1)}; }, 1,
         {"LibUSBStandard::SetConfiguration: 1"}},
        {"SetConfiguration refused, quiet", Fault(SimCallKind::SetConfiguration, -4), false,
         [&] { return int64_t{usb.SetConfiguration(handle, 1)}; }, 1, {}},
        {"ClaimInterface refused, allowed", Fault(SimCallKind::ClaimInterface, -6), true,
         [&] { return int64_t{usb.ClaimInterface(handle, 0)}; }, 0,
         {"LibUSBStandard::ClaimInterface: 0", "LibUSBWrapper::ClaimInterface Failed: -6"}},
        {"ClaimInterface refused, quiet", Fault(SimCallKind::ClaimInterface, -6), false,
         [&] { return int64_t{usb.ClaimInterface(handle, 0)}; }, 0, {}},
        {"ClaimInterface, allowed", std::nullopt, true,
         [&] { return int64_t{usb.ClaimInterface(handle, 0)}; }, 1,
         {"LibUSBStandard::ClaimInterface: 0"}},
        {"ReleaseInterface of an unclaimed one", std::nullopt, true,
         [&] { return int64_t{usb.ReleaseInterface(handle, 0)}; }, 0,
         {"LibUSBStandard::ReleaseInterface: 0"}},
        {"SetInterfaceAltSetting unclaimed", std::nullopt, true,
         [&] { return int64_t{usb.SetInterfaceAltSetting(handle, 0, 1)}; }, 0,
         {"LibUSBStandard::SetInterfaceAltSetting: 0 1"}},
        {"Open refused, allowed", Fault(SimCallKind::Open, -3), true,
         [&] {
             // A refused Open yields no handle, so there is nothing to close here.
             libusb_device_handle* other = nullptr;
             return int64_t{usb.Open(Pointer(device), &other)};
         },
         0, {"LibUSBStandard::Open", "LibUSBWrapper::Open Failed: -3"}},
        {"Open refused, quiet", Fault(SimCallKind::Open, -3), false,
         [&] {
             libusb_device_handle* other = nullptr;
             return int64_t{usb.Open(Pointer(device), &other)};
         },
         0, {}},
        {"Open and Close, allowed", std::nullopt, true,
         [&] {
             libusb_device_handle* other = nullptr;
             bool opened = usb.Open(Pointer(device), &other);
             // Close runs only if Open succeeded, so the expected 1 stands for both calls
             // together.
             return int64_t{opened && usb.Close(other)};
         },
         1, {"LibUSBStandard::Open", "LibUSBStandard::Close"}},
        {"RefDevice and UnrefDevice, allowed", std::nullopt, true,
         [&] {
             // RefDevice must hand back the very pointer it was given. The UnrefDevice after it
             // balances the count, so later rows find the device unchanged.
             bool same = usb.RefDevice(Pointer(device)) == Pointer(device);
             return int64_t{same && usb.UnrefDevice(Pointer(device))};
         },
         1, {"LibUSBStandard::RefDevice", "LibUSBStandard::UnrefDevice"}},
        {"ControlTransfer stalled", Fault(SimCallKind::ControlTransfer, LIBUSB_ERROR_PIPE), true,
         [&] { return int64_t{usb.ControlTransfer(handle, 0xC0, 1, 0, 0, data, 8, 100)}; },
         LIBUSB_ERROR_PIPE, {}},
        {"ControlTransfer", std::nullopt, true,
         [&] { return int64_t{usb.ControlTransfer(handle, 0xC0, 1, 0, 0, data, 8, 100)}; }, 8,
         {}},
        {"BulkWrite", std::nullopt, true,
         [&] { return int64_t{usb.BulkWrite(handle, 0x02, 16, data, 100)}; }, 16, {}},
        {"BulkWrite short", Fault(SimCallKind::BulkTransfer, 0, 5), true,
         [&] { return int64_t{usb.BulkWrite(handle, 0x02, 16, data, 100)}; }, 5, {}},
        {"BulkWrite stalled", Fault(SimCallKind::BulkTransfer, LIBUSB_ERROR_PIPE), true,
         [&] { return int64_t{usb.BulkWrite(handle, 0x02, 16, data, 100)}; }, -1,
         {"BulkTransferError: -9 %h"}},
        {"BulkRead short but successful", Fault(SimCallKind::BulkTransfer, 0, 5), true, read, 1,
         {}},
        {"BulkRead partial then timed out", Fault(SimCallKind::BulkTransfer, -7, 5), true, read,
         0, {}},
        {"BulkTransfer stalled, allowed", Fault(SimCallKind::BulkTransfer, LIBUSB_ERROR_PIPE),
         true, [&] { return bulk(0x81); }, 0, {"BulkTransferError: -9 %h"}},
        {"BulkTransfer stalled, quiet", Fault(SimCallKind::BulkTransfer, LIBUSB_ERROR_PIPE),
         false, [&] { return bulk(0x81); }, 0, {}},
        {"BulkTransfer timed out, allowed", Fault(SimCallKind::BulkTransfer, -7), true,
         [&] { return bulk(0x81); }, 0, {}},
        {"GetDeviceList failed", Fault(SimCallKind::GetDeviceList, LIBUSB_ERROR_IO), true,
         [&] {
             // The negative code must come through as it is, because 0 would read as an empty
             // list.
             libusb_device** list = nullptr;
             return usb.GetDeviceList(context, &list);
         },
         LIBUSB_ERROR_IO, {}},
        {"GetDeviceDescriptor failed", Fault(SimCallKind::GetDeviceDescriptor, LIBUSB_ERROR_IO),
         true, [&] { return int64_t{usb.GetDeviceDescriptor(Pointer(device), &descriptor)}; },
         0, {}},
        {"Init failed", Fault(SimCallKind::Init, LIBUSB_ERROR_OTHER), true,
         [&] {
             // The version line is expected although Init is refused, so it does not depend on the
             // outcome.
             libusb_context* refused = nullptr;
             return int64_t{usb.Init(&refused)};
         },
         0, {"LibusbVersion 1 0 26"}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fault goes in just before the row's call, so the clean-up calls of the previous row
        // cannot meet it.
        if (row.fault)
            bus.InjectFault(*row.fault);
        usb.SetAllowDebugPrint(row.allow);
        log->Clear();
        EXPECT_EQ(row.call(), row.result);
        std::vector<std::string> expected;
        // Copied by value, because the placeholder is replaced in place and the row is const.
        for (std::string line : row.lines) {
            // With a handle value of 7, "BulkTransferError: -9 %h" becomes "BulkTransferError: -9
            // 7".
            if (size_t at = line.find("%h"); at != std::string::npos)
                line.replace(at, 2, std::to_string(HandleValue(handle)));
            expected.push_back(line);
        }
        EXPECT_EQ(log->Lines(), expected);
        bus.ClearFaults();
        // The successful claim row leaves interface 0 claimed, and the next rows count on it being
        // free. This runs after the faults are cleared, and any line it writes is dropped when the
        // next row clears the log.
        usb.ReleaseInterface(handle, 0);
    }
}

// Open and ClaimInterface answer false for an exception from the table as for any failure, and
// release the library lock on the way out (a listing from another thread still goes through).
TEST_F(LibUSBStandardTest, AnExceptionInOpenOrClaimInterfaceGivesFalse)
{
    // Only two entries of the copy are replaced; the rest still reach the simulated bus, so the
    // fixture's context, device and handle work with this second layer as well.
    VexaCore::LibUSBFunctions table = functions.Table();
    table.open = [](libusb_device*, libusb_device_handle**) -> int {
        throw std::runtime_error("open refused");
    };
    table.claim_interface = [](libusb_device_handle*, int) -> int {
        throw std::runtime_error("claim refused");
    };
    LibUSBStandard throwing{table};
    libusb_device_handle* other = nullptr;
    EXPECT_FALSE(throwing.Open(Pointer(device), &other));
    // The out pointer must stay untouched, so a caller cannot take a failed Open for a usable
    // handle.
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(throwing.ClaimInterface(handle, 0));

    // Runs on its own thread because a lock left behind by this thread would have to stop another
    // one. Without the timed wait below, such a lock would show only as a test that never ends.
    auto listing = std::async(std::launch::async, [&] {
        libusb_device** list = nullptr;
        int64_t count = throwing.GetDeviceList(context, &list);
        throwing.FreeDeviceList(list, 1);
        return count;
    });
    ASSERT_EQ(listing.wait_for(Generous), std::future_status::ready);
    EXPECT_EQ(listing.get(), 1);
}

TEST_F(LibUSBStandardTest, InitLogsTheVersionAndSetsTheLogLevel)
{
    // A second context is needed because the fixture's Init ran before the log started.
    libusb_context* other = nullptr;
    ASSERT_TRUE(usb.Init(&other));
    EXPECT_EQ(log->Lines(), std::vector<std::string>{"LibusbVersion 1 0 26"});
    // Init itself sets level 0; the explicit call below then moves the same context to 3.
    EXPECT_EQ(bus.LogLevel(other), 0);

    log->Clear();
    EXPECT_TRUE(usb.SetLogLevel(&other, 3));
    EXPECT_EQ(bus.LogLevel(other), 3);
    EXPECT_EQ(log->Lines(), std::vector<std::string>{"LibUSBStandard::SetLogLevel 3"});
    EXPECT_TRUE(usb.Exit(other));
    EXPECT_EQ(usb.GetLastError(), VexaCore::LibUSBErrorSuccess);
}

TEST_F(LibUSBStandardTest, NullHandlesDevicesAndOutPointersNeverReachLibusb)
{
    unsigned char data[8] = {};
    int moved = 0;
    int length = 8;
    libusb_device_descriptor descriptor{};
    libusb_device_handle* opened = nullptr;
    libusb_device** list = nullptr;
    struct Row
    {
        const char* name;
        std::function<int64_t()> call;
        int64_t result;
    };
    // What counts as failure differs by method. Close, Reset and UnrefDevice give 1 for null,
    // ControlTransfer and GetDeviceList give LIBUSB_ERROR_INVALID_PARAM, BulkWrite gives -1, and
    // the others give 0.
    std::vector<Row> rows = {
        {"Close", [&] { return int64_t{usb.Close(nullptr)}; }, 1},
        {"Reset", [&] { return int64_t{usb.Reset(nullptr)}; }, 1},
        {"SetConfiguration", [&] { return int64_t{usb.SetConfiguration(nullptr, 1)}; }, 0},
        {"ClaimInterface", [&] { return int64_t{usb.ClaimInterface(nullptr, 0)}; }, 0},
        {"ReleaseInterface", [&] { return int64_t{usb.ReleaseInterface(nullptr, 0)}; }, 0},
        {"SetInterfaceAltSetting",
         [&] { return int64_t{usb.SetInterfaceAltSetting(nullptr, 0, 1)}; }, 0},
        {"ControlTransfer",
         [&] { return int64_t{usb.ControlTransfer(nullptr, 0xC0, 1, 0, 0, data, 8, 100)}; },
         LIBUSB_ERROR_INVALID_PARAM},
        {"BulkTransfer",
         [&] { return int64_t{usb.BulkTransfer(nullptr, 0x81, data, 8, moved, 100)}; }, 0},
        {"BulkWrite", [&] { return int64_t{usb.BulkWrite(nullptr, 0x02, 8, data, 100)}; }, -1},
        {"BulkRead", [&] { return int64_t{usb.BulkRead(nullptr, 0x81, length, data, 100)}; }, 0},
        {"GetDeviceDescriptor of no device",
         [&] { return int64_t{usb.GetDeviceDescriptor(nullptr, &descriptor)}; }, 0},
        {"GetDeviceDescriptor into nothing",
         [&] { return int64_t{usb.GetDeviceDescriptor(Pointer(device), nullptr)}; }, 0},
        {"Open of no device", [&] { return int64_t{usb.Open(nullptr, &opened)}; }, 0},
        {"Open into nothing", [&] { return int64_t{usb.Open(Pointer(device), nullptr)}; }, 0},
        {"RefDevice", [&] { return int64_t{usb.RefDevice(nullptr) != nullptr}; }, 0},
        {"UnrefDevice", [&] { return int64_t{usb.UnrefDevice(nullptr)}; }, 1},
        {"GetDeviceList into nothing", [&] { return usb.GetDeviceList(context, nullptr); },
         LIBUSB_ERROR_INVALID_PARAM},
        {"SetLogLevel of no context", [&] { return int64_t{usb.SetLogLevel(nullptr, 3)}; }, 0},
    };
    usb.SetAllowDebugPrint(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for every row, so the empty trace checked below speaks for this call alone.
        // Looking up a device pointer leaves no entry in it.
        bus.ClearTrace();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_TRUE(bus.Trace().empty());
    }
    (void)list;
    // The transfer rows above must not have made a lock record for the null handle.
    EXPECT_EQ(usb.NmrDeviceLocks(), 0);

    log->Clear();
    // Reset answers 1 for null just as for a real handle, so the log is where the difference
    // shows: -2 is LIBUSB_ERROR_INVALID_PARAM, reported as if libusb had refused.
    usb.Reset(nullptr);
    EXPECT_EQ(log->Lines(),
              (std::vector<std::string>{"LibUSBStandard::Reset", "LibUSB Reset Failed: -2"}));
}

TEST_F(LibUSBStandardTest, ABulkReadOnOneHandleBlocksOnlyTransfersOnThatHandle)
{
    // The second device gets a read of its own during the held one. The third stays closed until
    // then, so that opening and closing can be tried in the same interval.
    int second = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF2B));
    int third = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF32));
    libusb_device_handle* other = nullptr;
    ASSERT_TRUE(usb.Open(Pointer(second), &other));

    // The true makes this gate hold the matching call until Release. It matches the fixture's
    // handle only, so the read on the other handle passes.
    VexaSim::SimGate heldRead = bus.Gate({SimCallKind::BulkTransfer, -1, handle}, true);
    VexaSim::SimGate control = bus.Gate({SimCallKind::ControlTransfer, -1, handle}, false);
    // Declared before the future that uses it, so it is still there when the future's destructor
    // waits for the task.
    unsigned char readBuffer[64];
    auto read = std::async(std::launch::async, [&] {
        int moved = 0;
        return usb.BulkTransfer(handle, 0x81, readBuffer, 64, moved, 1000);
    });
    // Everything below relies on the read being inside the bus and holding its handle's lock;
    // without this wait the control request could get there first.
    ASSERT_TRUE(heldRead.WaitEntered());

    // Another handle's read goes through.
    unsigned char otherBuffer[64];
    int moved = 0;
    EXPECT_TRUE(usb.BulkTransfer(other, 0x81, otherBuffer, 64, moved, 1000));

    // A control request on the same handle waits for the read.
    unsigned char controlBuffer[8];
    auto request = std::async(std::launch::async, [&] {
        return usb.ControlTransfer(handle, 0xC0, 1, 0, 0, controlBuffer, 8, 1000);
    });
    // The request must not have reached the bus within this short wait. The sequence numbers at
    // the end prove the order without relying on time.
    EXPECT_FALSE(control.WaitEntered(1, 50));

    // Listing, opening and closing other devices do not wait either.
    libusb_device** list = nullptr;
    EXPECT_EQ(usb.GetDeviceList(context, &list), 3);
    EXPECT_TRUE(usb.FreeDeviceList(list, 1));
    libusb_device_handle* third_handle = nullptr;
    EXPECT_TRUE(usb.Open(Pointer(third), &third_handle));
    EXPECT_TRUE(usb.Close(third_handle));

    // Has to come before both get calls: the read waits for this gate, and the control request
    // waits for the read.
    heldRead.Release();
    EXPECT_TRUE(read.get());
    EXPECT_EQ(request.get(), 8);
    std::vector<VexaSim::SimCall> reads = bus.Calls(SimCallKind::BulkTransfer);
    std::vector<VexaSim::SimCall> controls = bus.Calls(SimCallKind::ControlTransfer);
    ASSERT_EQ(controls.size(), 1u);
    // The held read entered first, so it heads the list although the other handle's read finished
    // before it.
    EXPECT_EQ(reads.front().handle, handle);
    // Starts and ends are numbered in one sequence. If the read ran from 10 to 14, the control
    // request must have started at 15 or later.
    EXPECT_GT(controls.front().seq, reads.front().endSeq);

    usb.Close(other);
}

TEST_F(LibUSBStandardTest, TheEventPumpHoldsNoLibraryLock)
{
    // The pump gets a context of its own, while listing and opening go on with the fixture's.
    libusb_context* pumped = nullptr;
    ASSERT_TRUE(usb.Init(&pumped));
    int callbackHandle = usb.HotPlugCallbackRegister(pumped, [](libusb_context*, libusb_device*,
                                                                libusb_hotplug_event, void*) {
        return 0;
    });
    ASSERT_EQ(callbackHandle, 1);
    std::vector<VexaSim::SimCall> registrations = bus.Calls(SimCallKind::HotplugRegister);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].value, 1);   // the handle, after events 3 with any identity

    // Only reports entry, so the pump goes on into the bus and waits there as it would in normal
    // use.
    VexaSim::SimGate entered = bus.Gate({SimCallKind::HandleEvents}, false);
    auto pump = std::async(std::launch::async, [&] {
        int completed = 0;
        return usb.HandleEventsCompleted(pumped, &completed);
    });
    ASSERT_TRUE(entered.WaitEntered());
    libusb_device** list = nullptr;
    EXPECT_EQ(usb.GetDeviceList(context, &list), 1);
    usb.FreeDeviceList(list, 1);
    libusb_device_handle* other = nullptr;
    EXPECT_TRUE(usb.Open(Pointer(device), &other));
    EXPECT_TRUE(usb.Close(other));
    // Shows that the pump was still waiting after the calls above, so they did get through during
    // its wait and not after it.
    EXPECT_EQ(pump.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);

    // Detaching must also wake the pump, as no device event comes to end its wait.
    EXPECT_EQ(usb.HotPlugCallbackDetach(pumped, callbackHandle), 0);
    ASSERT_EQ(pump.wait_for(Generous), std::future_status::ready);
    EXPECT_EQ(pump.get(), 0);

    // A refused registration returns the libusb code itself. It is negative and so cannot be
    // mistaken for a callback handle such as the 1 above.
    bus.InjectFault(Fault(SimCallKind::HotplugRegister, LIBUSB_ERROR_NOT_SUPPORTED));
    EXPECT_EQ(usb.HotPlugCallbackRegister(pumped, [](libusb_context*, libusb_device*,
                                                     libusb_hotplug_event, void*) { return 0; }),
              LIBUSB_ERROR_NOT_SUPPORTED);
    // Comes after the pump has returned, since a context must not be closed while a thread still
    // handles its events.
    usb.Exit(pumped);
}

TEST_F(LibUSBStandardTest, TransferLockRecordsAreKeptUntilShutdown)
{
    unsigned char data[8];
    // The lock record comes with a transfer on a handle, so this small request is enough to add
    // one or to find the old one.
    auto transfer = [&](libusb_device_handle* on) {
        return usb.ControlTransfer(on, 0xC0, 1, 0, 0, data, 8, 100);
    };
    ASSERT_EQ(transfer(handle), 8);
    EXPECT_EQ(usb.NmrDeviceLocks(), 1);

    // Closed and opened again under the same value: the old record serves.
    bus.SetReuseClosedHandles(true);
    libusb_device_handle* old = handle;
    usb.Close(handle);
    ASSERT_TRUE(usb.Open(Pointer(device), &handle));
    // Guards the premise: if the bus gave out a new value, the count of 1 below would no longer
    // test reuse.
    ASSERT_EQ(handle, old);
    ASSERT_EQ(transfer(handle), 8);
    EXPECT_EQ(usb.NmrDeviceLocks(), 1);

    // A new value adds one.
    bus.SetReuseClosedHandles(false);
    // The same device opened a second time. Its different handle value alone makes the second
    // record, so records follow handles and not devices.
    libusb_device_handle* other = nullptr;
    ASSERT_TRUE(usb.Open(Pointer(device), &other));
    ASSERT_EQ(transfer(other), 8);
    EXPECT_EQ(usb.NmrDeviceLocks(), 2);
    usb.Close(other);
    // Closing removes no record. The count grows with the number of distinct handle values used
    // and falls only at Shutdown.
    EXPECT_EQ(usb.NmrDeviceLocks(), 2);

    // Drops the records but leaves the layer usable: the open handle still transfers, and that
    // transfer starts again with one record.
    usb.Shutdown();
    EXPECT_EQ(usb.NmrDeviceLocks(), 0);
    EXPECT_EQ(transfer(handle), 8);
    EXPECT_EQ(usb.NmrDeviceLocks(), 1);
}

TEST_F(LibUSBStandardTest, TheTimingTraceLogsEachStepOfATransfer)
{
    // The trace switch is shared by the whole process. The destructor turns it off even when the
    // assertion inside the block returns early, so later tests do not log timing lines.
    struct TraceOn
    {
        TraceOn() { VexaCore::BulkTimingTrace.store(true); }
        ~TraceOn() { VexaCore::BulkTimingTrace.store(false); }
    };
    unsigned char data[64];
    int moved = 0;
    {
        TraceOn on;
        ASSERT_TRUE(usb.BulkTransfer(handle, 0x81, data, 64, moved, 100));
    }
    std::vector<std::string> lines = log->Lines();
    ASSERT_EQ(lines.size(), 5u);
    // Compares only the start of each line, as the rest varies from run to run. Step 1 is lines[0]
    // and must begin with "BulkT1 "; the space keeps a longer number such as 10 from matching.
    for (int step = 1; step <= 5; ++step)
        EXPECT_EQ(lines[static_cast<size_t>(step - 1)].rfind("BulkT" + std::to_string(step) + " ", 0),
                  0u)
            << lines[static_cast<size_t>(step - 1)];

    // The block has ended and the trace is off again, so the same transfer must now leave the log
    // empty.
    log->Clear();
    ASSERT_TRUE(usb.BulkTransfer(handle, 0x81, data, 64, moved, 100));
    EXPECT_TRUE(log->Lines().empty());
}

} // namespace
