// One contract, two implementations: the system's LibUSBStandard over the simulated libusb
// table, and the simulator's own SimLibUSB, which tests of the layers above ILibUSB use. The
// same rows run against both, so that the two cannot drift apart. Log lines are LibUSBStandard's
// alone (SimLibUSB writes none) and are checked in LibUSBStandardTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimLibUSB.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "support/usb/PatternDevice.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::ILibUSB;
using VexaSim::SimCallKind;
using VexaSim::SimFault;
using VexaSim::SimUsbBus;
using VexaTest::PatternDevice;

namespace {

// The system's layer, reaching the bus through the function table.
struct StandardOverSimulatedTable
{
    // Builds the table over the bus first and then the layer on top of that table.
    explicit StandardOverSimulatedTable(SimUsbBus& bus) : functions(bus), usb(functions.Table()) {}
    // Both wrappers offer the same two things, a constructor from the bus and Layer(), which is
    // what the typed fixture relies on.
    ILibUSB& Layer() { return usb; }

    // Must be declared before usb: members are initialized in the order of declaration, and usb is
    // built from this table.
    VexaSim::SimLibUSBFunctions functions;
    VexaCore::LibUSBStandard usb;
};

// The simulator's layer, calling the bus directly.
struct Simulated
{
    explicit Simulated(SimUsbBus& bus) : usb(bus) {}
    ILibUSB& Layer() { return usb; }

    VexaSim::SimLibUSB usb;
};

// GoogleTest asks GetName for the suffix of each type's suite. A third implementation needs a
// branch of its own, or it would take the name of the standard layer.
struct ImplementationNames
{
    template <class T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, Simulated> ? "SimLibUSB" : "LibUSBStandardOverSimLibUSBFunctions";
    }
};

// Matches on the kind of call alone. The code is what libusb would return and moved is the byte
// count of a bulk transfer: code -7 with 5 moved is a timeout after five bytes.
SimFault Fault(SimCallKind kind, int code, int moved = -1)
{
    SimFault fault;
    fault.match.kind = kind;
    fault.code = code;
    fault.moved = moved;
    return fault;
}

// One layer over the simulated bus: a context, a pattern device and an open handle on it.
template <class Implementation>
class ILibUSBContractTest : public VexaTest::SimBusFixture
{
protected:
    // The context must exist before Pointer() can be used, and the device must be plugged in
    // before it can be opened.
    void SetUp() override
    {
        implementation.emplace(bus);
        device = bus.Plug(std::make_shared<PatternDevice>(0xF0C5, 0xDF29));
        ASSERT_TRUE(usb().Init(&context));
        ASSERT_TRUE(usb().Open(Pointer(device), &handle));
    }
    // Undoes SetUp backwards: handle, context, layer, then the bus fixture. If opening failed, the
    // handle is null, which Close accepts.
    void TearDown() override
    {
        usb().Close(handle);
        usb().Exit(context);
        implementation.reset();
        SimBusFixture::TearDown();
    }

    // Valid between the emplace in SetUp and the reset in TearDown; outside that span the optional
    // is empty.
    ILibUSB& usb() { return implementation->Layer(); }
    // Asks the bus anew, because a device pointer belongs to a context while the id does not.
    libusb_device* Pointer(int id) { return bus.DevicePointer(id, context); }

    // Optional because an implementation has no default constructor and needs the bus, so it is
    // created in SetUp.
    std::optional<Implementation> implementation;
    int device = 0;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
};

using Implementations = ::testing::Types<StandardOverSimulatedTable, Simulated>;
// Runs every TYPED_TEST below once per implementation. The fixture is a dependent base class
// there, so its members need this-> to be found.
TYPED_TEST_SUITE(ILibUSBContractTest, Implementations, ImplementationNames);

// Results are widened to int64_t so that bools, byte counts and error codes fit one table; true is
// 1 and false is 0.
struct Row
{
    const char* name;
    std::function<int64_t()> call;
    int64_t result;
};

TYPED_TEST(ILibUSBContractTest, NullHandlesDevicesAndOutPointersNeverReachLibusb)
{
    ILibUSB& usb = this->usb();
    unsigned char data[8] = {};
    int moved = 0;
    int length = 8;
    libusb_device_descriptor descriptor{};
    libusb_device_handle* opened = nullptr;
    libusb_device* device = this->Pointer(this->device);
    // The answers to null differ on purpose of the contract: Close, Reset and UnrefDevice report
    // success, ControlTransfer and GetDeviceList return an error code, BulkWrite gives -1, and the
    // others here give 0.
    const std::vector<Row> rows = {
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
         [&] { return int64_t{usb.GetDeviceDescriptor(device, nullptr)}; }, 0},
        {"Open of no device", [&] { return int64_t{usb.Open(nullptr, &opened)}; }, 0},
        {"Open into nothing", [&] { return int64_t{usb.Open(device, nullptr)}; }, 0},
        {"RefDevice", [&] { return int64_t{usb.RefDevice(nullptr) != nullptr}; }, 0},
        {"UnrefDevice", [&] { return int64_t{usb.UnrefDevice(nullptr)}; }, 1},
        {"GetDeviceList into nothing", [&] { return usb.GetDeviceList(this->context, nullptr); },
         LIBUSB_ERROR_INVALID_PARAM},
        {"SetLogLevel of no context", [&] { return int64_t{usb.SetLogLevel(nullptr, 3)}; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Forgets the calls of SetUp and of the row before, so that the trace checked below holds
        // this row's calls alone.
        this->bus.ClearTrace();
        EXPECT_EQ(row.call(), row.result);
        // The result alone could also come from libusb refusing the argument; the empty trace
        // shows that the layer answered by itself.
        EXPECT_TRUE(this->bus.Trace().empty());
    }
    // Opening no device must leave the caller's handle pointer untouched.
    EXPECT_EQ(opened, nullptr);
}

TYPED_TEST(ILibUSBContractTest, LibusbAnswersBecomeTheLayersAnswers)
{
    ILibUSB& usb = this->usb();
    libusb_device_handle* handle = this->handle;
    libusb_device* device = this->Pointer(this->device);
    unsigned char data[16] = {};
    int moved = -1;
    auto bulk = [&](uint8_t endpoint) {
        // Reset before each transfer, so that a count left by an earlier row cannot pass for this
        // one's.
        moved = -1;
        return int64_t{usb.BulkTransfer(handle, endpoint, data, 16, moved, 100)};
    };
    auto read = [&] {
        // Asks for nine bytes, so the injected five are a short read: it counts as success with
        // code 0 and as failure with a timeout.
        int length = 9;
        return int64_t{usb.BulkRead(handle, 0x81, length, data, 100)};
    };
    // Opens a second handle beside the fixture's and closes it again, leaving the shared handle
    // usable for later rows.
    auto openAndClose = [&] {
        libusb_device_handle* other = nullptr;
        bool opened = usb.Open(device, &other);
        return int64_t{opened && usb.Close(other)};
    };
    libusb_device_descriptor descriptor{};
    libusb_device** list = nullptr;
    auto listing = [&] {
        int64_t count = usb.GetDeviceList(this->context, &list);
        // A negative count is an error code and comes without a list, so there is nothing to free.
        if (count >= 0)
            usb.FreeDeviceList(list, 1);
        return count;
    };
    // Without captures the lambda converts to the plain function pointer libusb takes. Returning 0
    // keeps a callback registered, so the explicit detach has something to remove.
    auto hotplug = [](libusb_context*, libusb_device*, libusb_hotplug_event, void*) { return 0; };

    struct FaultRow
    {
        const char* name;
        // Without a fault the simulated bus gives its normal answer.
        std::optional<SimFault> fault;
        std::function<int64_t()> call;
        int64_t result;
        // At -1 the loop skips the check; 0 is a real expectation, as in the stalled transfer.
        int moved = -1;   // the bytes moved that a bulk transfer reports, where it matters
    };
    // Refusals do not surface alike: Reset and SetConfiguration still answer 1, ClaimInterface and
    // Open answer 0, and ControlTransfer, GetDeviceList and HotPlugCallbackRegister hand the
    // libusb code through. BulkWrite returns the bytes written, 5 for a short write, but -1 on a
    // stall.
    const std::vector<FaultRow> rows = {
        {"Reset refused", Fault(SimCallKind::ResetDevice, -4),
         [&] { return int64_t{usb.Reset(handle)}; }, 1},
        {"Reset", std::nullopt, [&] { return int64_t{usb.Reset(handle)}; }, 1},
        {"SetConfiguration refused", Fault(SimCallKind::SetConfiguration, -5),
         [&] { return int64_t{usb.SetConfiguration(handle, 1)}; }, 1},
        {"ClaimInterface refused", Fault(SimCallKind::ClaimInterface, -6),
         [&] { return int64_t{usb.ClaimInterface(handle, 0)}; }, 0},
        {"ClaimInterface", std::nullopt, [&] { return int64_t{usb.ClaimInterface(handle, 0)}; }, 1},
        {"ReleaseInterface of an unclaimed one", std::nullopt,
         [&] { return int64_t{usb.ReleaseInterface(handle, 0)}; }, 0},
        {"SetInterfaceAltSetting unclaimed", std::nullopt,
         [&] { return int64_t{usb.SetInterfaceAltSetting(handle, 0, 1)}; }, 0},
        {"SetInterfaceAltSetting claimed", std::nullopt,
         [&] {
             // The loop releases the interface after each row, so this row has to claim it first;
             // the row before shows the refusal without a claim.
             bool claimed = usb.ClaimInterface(handle, 0);
             return int64_t{claimed && usb.SetInterfaceAltSetting(handle, 0, 0)};
         },
         1},
        {"Open refused", Fault(SimCallKind::Open, -3),
         [&] {
             libusb_device_handle* other = nullptr;
             return int64_t{usb.Open(device, &other)};
         },
         0},
        {"Open and Close", std::nullopt, openAndClose, 1},
        {"RefDevice and UnrefDevice", std::nullopt,
         [&] {
             // The layer must hand back the same pointer, and the release that follows balances
             // the reference taken here.
             bool same = usb.RefDevice(device) == device;
             return int64_t{same && usb.UnrefDevice(device)};
         },
         1},
        {"ControlTransfer stalled", Fault(SimCallKind::ControlTransfer, LIBUSB_ERROR_PIPE),
         [&] { return int64_t{usb.ControlTransfer(handle, 0xC0, 1, 0, 0, data, 8, 100)}; },
         LIBUSB_ERROR_PIPE},
        {"ControlTransfer", std::nullopt,
         [&] { return int64_t{usb.ControlTransfer(handle, 0xC0, 1, 0, 0, data, 8, 100)}; }, 8},
        {"BulkWrite", std::nullopt,
         [&] { return int64_t{usb.BulkWrite(handle, 0x02, 16, data, 100)}; }, 16},
        {"BulkWrite short", Fault(SimCallKind::BulkTransfer, 0, 5),
         [&] { return int64_t{usb.BulkWrite(handle, 0x02, 16, data, 100)}; }, 5},
        {"BulkWrite stalled", Fault(SimCallKind::BulkTransfer, LIBUSB_ERROR_PIPE),
         [&] { return int64_t{usb.BulkWrite(handle, 0x02, 16, data, 100)}; }, -1},
        {"BulkRead short but successful", Fault(SimCallKind::BulkTransfer, 0, 5), read, 1},
        {"BulkRead partial then timed out", Fault(SimCallKind::BulkTransfer, -7, 5), read, 0},
        {"BulkTransfer", std::nullopt, [&] { return bulk(0x81); }, 1, 16},
        {"BulkTransfer stalled", Fault(SimCallKind::BulkTransfer, LIBUSB_ERROR_PIPE),
         [&] { return bulk(0x81); }, 0, 0},
        {"BulkTransfer partial then timed out", Fault(SimCallKind::BulkTransfer, -7, 5),
         [&] { return bulk(0x02); }, 0, 5},
        {"GetDeviceList", std::nullopt, listing, 1},
        {"GetDeviceList failed", Fault(SimCallKind::GetDeviceList, LIBUSB_ERROR_IO), listing,
         LIBUSB_ERROR_IO},
        {"GetDeviceDescriptor", std::nullopt,
         [&] {
             bool got = usb.GetDeviceDescriptor(device, &descriptor);
             return int64_t{got && descriptor.idVendor == 0xF0C5 && descriptor.idProduct == 0xDF29};
         },
         1},
        {"GetDeviceDescriptor failed", Fault(SimCallKind::GetDeviceDescriptor, LIBUSB_ERROR_IO),
         [&] { return int64_t{usb.GetDeviceDescriptor(device, &descriptor)}; }, 0},
        {"Init failed", Fault(SimCallKind::Init, LIBUSB_ERROR_OTHER),
         [&] {
             // A separate pointer, so that the refused Init leaves the fixture's context alone.
             libusb_context* refused = nullptr;
             return int64_t{usb.Init(&refused)};
         },
         0},
        {"HotPlugCallbackRegister refused",
         Fault(SimCallKind::HotplugRegister, LIBUSB_ERROR_NOT_SUPPORTED),
         [&] { return int64_t{usb.HotPlugCallbackRegister(this->context, hotplug)}; },
         LIBUSB_ERROR_NOT_SUPPORTED},
        {"HotPlugCallbackRegister and Detach", std::nullopt,
         [&] {
             // A positive number is a callback handle, while errors are negative; the detach runs
             // only for a real handle.
             int callbackHandle = usb.HotPlugCallbackRegister(this->context, hotplug);
             return int64_t{callbackHandle > 0 &&
                            usb.HotPlugCallbackDetach(this->context, callbackHandle) == 0};
         },
         1},
        {"GetLastError", std::nullopt, [&] { return int64_t{usb.GetLastError()}; },
         VexaCore::LibUSBErrorSuccess},
    };

    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Injected just before the call, so that the fault meets this row and not the setup of the
        // table.
        if (row.fault)
            this->bus.InjectFault(*row.fault);
        EXPECT_EQ(row.call(), row.result);
        // Checked apart from the result because a failed transfer still reports its bytes: the
        // timeout row answers 0 and yet moved 5.
        if (row.moved >= 0) {
            EXPECT_EQ(moved, row.moved);
        }
        // Clears the fault whatever became of it, so that the next row starts with a bus that
        // answers normally.
        this->bus.ClearFaults();
        // Undoes a claim the row may have made. The row that releases an unclaimed interface
        // follows a successful claim and relies on this; where nothing is claimed, the result is
        // ignored.
        usb.ReleaseInterface(handle, 0);
    }
}

TYPED_TEST(ILibUSBContractTest, AControlTransferAboveOnePageFailsAtOnce)
{
    ILibUSB& usb = this->usb();
    // One byte more than a page of 4096, enough for the largest length passed below.
    std::vector<unsigned char> data(4097);
    // The limit lies between the first two rows: 4097 bytes are refused with an error code, 4096
    // go through and are returned as the count. A null buffer is accepted when the length is 0.
    const std::vector<Row> rows = {
        {"one byte above a page",
         [&] {
             return int64_t{
                 usb.ControlTransfer(this->handle, 0xC0, 1, 0, 0, data.data(), 4097, 100)};
         },
         LIBUSB_ERROR_INVALID_PARAM},
        {"the largest one",
         [&] {
             return int64_t{
                 usb.ControlTransfer(this->handle, 0xC0, 1, 0, 0, data.data(), 4096, 100)};
         },
         4096},
        {"one without data",
         [&] { return int64_t{usb.ControlTransfer(this->handle, 0x40, 1, 0, 0, nullptr, 0, 100)}; },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.result);
    }
}

TYPED_TEST(ILibUSBContractTest, InitAndSetLogLevelSetTheLevelOfTheContext)
{
    ILibUSB& usb = this->usb();
    libusb_context* other = nullptr;
    // A second context, so that the level set here does not touch the one the fixture uses.
    ASSERT_TRUE(usb.Init(&other));
    // Init leaves the level at 0, which makes the 3 read further down the work of SetLogLevel.
    EXPECT_EQ(this->bus.LogLevel(other), 0);
    // Takes the address of the context pointer, unlike Exit, which takes the pointer itself.
    EXPECT_TRUE(usb.SetLogLevel(&other, 3));
    EXPECT_EQ(this->bus.LogLevel(other), 3);
    // TearDown ends only the fixture's context, so this one must be ended here.
    EXPECT_TRUE(usb.Exit(other));
}

}   // namespace
