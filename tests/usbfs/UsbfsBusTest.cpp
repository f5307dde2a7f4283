// The usbfs simulator under real libusb, with a plain device: enumeration, the ioctls, URB
// queues, time-outs, unplugging and hot-plug.
#include "sim/usbfs/SimUsbfsBus.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libusb.h>

#include "sim/usb/SimFx3Camera.h"
#include "support/usb/PatternDevice.h"
#include "support/usbfs/UsbfsFixture.h"

using VexaSim::SimUrbRecord;
using VexaTest::PatternDevice;
using Stream = VexaSim::SimFx3Stream;

namespace {

using namespace std::chrono_literals;

// Upper bound for waits that should end quickly. A passing test does not use it up, so it can be
// long enough for a slow machine.
constexpr auto Generous = 10s;

// A device whose bulk IN endpoint 0x81 has nothing to send until the test opens it: then every
// pending read gets `bytes` bytes of 0xA5, through a kick of the device's link.
class GatedDevice : public VexaSim::SimUsbPersonalityBase
{
public:
    GatedDevice() : SimUsbPersonalityBase("gated device", 0xF0C5, 0xDF2B) {}

    // Sets how many bytes each read gets from now on; 0 shuts the gate again. The count is stored
    // before the kick, because the kick makes the bus ask again and Bulk must then see the new
    // value. Without a link there is nobody to wake, and the count simply waits for the next
    // request.
    void Open(int bytes)
    {
        bytes_.store(bytes);
        if (VexaSim::SimDeviceLink* link = Link())
            link->Kick();
    }
    // Counts every Bulk call, including those answered with Pending, so a test can tell a waiting
    // read from one that is polled repeatedly.
    int Asked() const { return asked_.load(); }
    int Resets() const { return resets_.load(); }

    int Reset(const VexaSim::SimHandleState&) override
    {
        ++resets_;
        return LIBUSB_SUCCESS;
    }
    int Control(VexaSim::SimControlRequest&) override { return LIBUSB_ERROR_PIPE; }
    VexaSim::SimBulkResult Bulk(VexaSim::SimBulkRequest& request) override
    {
        ++asked_;
        int bytes = bytes_.load();
        // Pending keeps the request queued without moving data; the device is asked about it again
        // after a kick.
        if (bytes == 0)
            return VexaSim::SimBulkResult::Pending();
        // Never writes past the request's free space. With 100 bytes open and room for 512, the
        // read ends short at 100. The stored count is not reduced, so the gate stays open for
        // later reads.
        int count = std::min(bytes, request.Room());
        std::memset(request.data + request.transferred, 0xA5, static_cast<size_t>(count));
        request.transferred += count;
        return VexaSim::SimBulkResult::Done();
    }

private:
    // Atomic because the test opens the gate and reads the counters while a transfer is
    // outstanding on another thread.
    std::atomic<int> bytes_{0};
    std::atomic<int> asked_{0};
    std::atomic<int> resets_{0};
};

// A libusb context of the test's own, with one device opened.
class UsbfsBusTest : public VexaTest::UsbfsFixture
{
protected:
    void TearDown() override
    {
        // The test's handles and context go first, since they refer to devices on the bus that
        // belongs to the base fixture.
        CloseAll();
        VexaTest::UsbfsFixture::TearDown();
    }

    // Starts libusb on first use, so a test can plug devices or change the bus beforehand. Later
    // calls return the same context until CloseAll drops it.
    libusb_context* Context()
    {
        if (context_ == nullptr) {
            EXPECT_EQ(libusb_init(&context_), 0);
        }
        return context_;
    }
    // The listed libusb device of a bus device (referenced until CloseAll), or null.
    libusb_device* Listed(int device)
    {
        libusb_device** list = nullptr;
        ssize_t count = libusb_get_device_list(Context(), &list);
        libusb_device* found = VexaTest::FindListed(list, count, *bus, device);
        // Takes a reference of its own before the list is freed, because freeing it with 1 drops
        // the list's references and could leave the returned pointer dangling.
        if (found != nullptr)
            kept_.push_back(libusb_ref_device(found));
        libusb_free_device_list(list, 1);
        return found;
    }
    // Gives null both when the device is not listed and when libusb refuses to open it. The handle
    // is remembered for CloseAll, so a test that closes one early must use Close and not
    // libusb_close.
    libusb_device_handle* Open(int device)
    {
        libusb_device* listed = Listed(device);
        if (listed == nullptr)
            return nullptr;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(listed, &handle) != 0)
            return nullptr;
        handles_.push_back(handle);
        return handle;
    }
    void Close(libusb_device_handle* handle)
    {
        // Forgetting the handle first keeps CloseAll from closing it a second time.
        std::erase(handles_, handle);
        libusb_close(handle);
    }
    void CloseAll()
    {
        // The order matters: handles hold their devices and both belong to the context, so
        // libusb_exit comes last. Emptying the lists and the pointer makes a repeated call do
        // nothing.
        for (libusb_device_handle* handle : handles_)
            libusb_close(handle);
        handles_.clear();
        for (libusb_device* device : kept_)
            libusb_unref_device(device);
        kept_.clear();
        if (context_ != nullptr)
            libusb_exit(context_);
        context_ = nullptr;
    }

    std::shared_ptr<PatternDevice> Pattern()
    {
        auto device = std::make_shared<PatternDevice>(0xF0C5, 0xDF29);
        VexaSim::SimUsbLayout layout;
        // Interface 0 has the alternate settings 0 and 1, interface 1 only setting 0. The
        // descriptor and claim tests depend on this shape.
        layout.interfaces = {{0, {0, 1}}, {1, {0}}};
        device->SetLayout(layout);
        return device;
    }

private:
    libusb_context* context_ = nullptr;
    std::vector<libusb_device*> kept_;
    std::vector<libusb_device_handle*> handles_;
};

TEST_F(UsbfsBusTest, ListsTheDeviceWithItsDescriptorsBesideTheRootHub)
{
    auto pattern = Pattern();
    // Both values are set before plugging, so the descriptors that libusb reads on discovery
    // already carry them.
    pattern->SetBcdUSB(0x0210);
    pattern->SetSerialNumberIndex(5);
    int device = bus->Plug(pattern);

    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(Context(), &list);
    ASSERT_EQ(count, 2);   // the root hub and the device
    libusb_device* listed = VexaTest::FindListed(list, count, *bus, device);
    ASSERT_NE(listed, nullptr);
    // The root hub occupies address 1, so the first device plugged gets 2, which is also the last
    // part of its node's path.
    EXPECT_EQ(bus->Address(device), 2);
    EXPECT_EQ(bus->DeviceNode(device), "/dev/bus/usb/001/002");

    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(listed, &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, 0xF0C5);
    EXPECT_EQ(descriptor.idProduct, 0xDF29);
    EXPECT_EQ(descriptor.bcdUSB, 0x0210);
    EXPECT_EQ(descriptor.iSerialNumber, 5);
    EXPECT_EQ(descriptor.bNumConfigurations, 1);
    EXPECT_EQ(libusb_get_device_speed(listed), LIBUSB_SPEED_HIGH);

    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(listed, &config), 0);
    EXPECT_EQ(config->bConfigurationValue, 1);
    ASSERT_EQ(config->bNumInterfaces, 2);
    EXPECT_EQ(config->interface[0].num_altsetting, 2);
    EXPECT_EQ(config->interface[0].altsetting[1].bAlternateSetting, 1);
    EXPECT_EQ(config->interface[1].num_altsetting, 1);
    // The configuration is a separate allocation made by libusb; freeing the device list does not
    // release it.
    libusb_free_config_descriptor(config);
    libusb_free_device_list(list, 1);
}

TEST_F(UsbfsBusTest, ControlAndBulkTransfersMoveEveryByteInOneUrbEach)
{
    auto pattern = Pattern();
    int device = bus->Plug(pattern);
    libusb_device_handle* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);

    unsigned char setup[16] = {};
    // A control transfer returns the number of data bytes moved, so success is 16 here and not 0.
    ASSERT_EQ(libusb_control_transfer(handle, 0xC0, 0x22, 0, 0, setup, 16, 500), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(setup[i], PatternDevice::PatternByte(static_cast<uint64_t>(i)));
    unsigned char out[3] = {1, 2, 3};
    EXPECT_EQ(libusb_control_transfer(handle, 0x40, 0xA1, 0, 0, out, 3, 500), 3);

    std::vector<unsigned char> written(1000, 0x5A);
    int moved = 0;
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x02, written.data(), 1000, &moved, 500), 0);
    EXPECT_EQ(moved, 1000);
    // The device adds up both ways of writing: 3 bytes by control transfer and 1000 by bulk.
    EXPECT_EQ(pattern->BytesWritten(), 1003u);

    std::vector<unsigned char> read(100000);
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x86, read.data(), 100000, &moved, 500), 0);
    EXPECT_EQ(moved, 100000);
    // Control and bulk reads draw on one running pattern. The control read took bytes 0 to 15, so
    // this one begins at byte 16.
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(read[i], PatternDevice::PatternByte(16 + static_cast<uint64_t>(i))) << i;

    std::vector<SimUrbRecord> urbs = bus->Urbs(device);
    // One URB per transfer, in the order control in, control out, bulk out, bulk in. Even the
    // 100,000-byte read stays whole, which holds only while the bus offers scatter-gather.
    ASSERT_EQ(urbs.size(), 4u);
    EXPECT_EQ(urbs[0].type, USBDEVFS_URB_TYPE_CONTROL);
    // A control URB's length includes the 8-byte setup packet in front of the data, while its
    // actual length counts the data alone.
    EXPECT_EQ(urbs[0].length, 8 + 16);
    EXPECT_EQ(urbs[0].actual, 16);
    EXPECT_EQ(urbs[2].type, USBDEVFS_URB_TYPE_BULK);
    EXPECT_EQ(urbs[2].endpoint, 0x02);
    EXPECT_EQ(urbs[3].endpoint, 0x86);
    EXPECT_EQ(urbs[3].length, 100000);
    for (const SimUrbRecord& urb : urbs)
        EXPECT_EQ(urb.status, 0);
}

TEST_F(UsbfsBusTest, RequestsTheKernelRefusesGetItsAnswers)
{
    int device = bus->Plug(Pattern());
    // Two handles on one device mean two open files, which is what makes claims able to conflict.
    libusb_device_handle* first = Open(device);
    libusb_device_handle* second = Open(device);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(libusb_claim_interface(first, 0), 0);

    struct Row
    {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    // The rows run in this order and share state. The first handle holds interface 0 throughout,
    // which causes both busy answers, and the automatic-detach row leaves interface 1 claimed by
    // the second handle, as the release after the loop expects.
    const std::vector<Row> rows = {
        {"an interface the device lacks", [&] { return libusb_claim_interface(first, 5); },
         LIBUSB_ERROR_NOT_FOUND},
        {"an interface another file holds", [&] { return libusb_claim_interface(second, 0); },
         LIBUSB_ERROR_BUSY},
        {"an alternate setting the interface lacks",
         [&] { return libusb_set_interface_alt_setting(first, 0, 2); }, LIBUSB_ERROR_NOT_FOUND},
        {"an alternate setting it has",
         [&] { return libusb_set_interface_alt_setting(first, 0, 1); }, 0},
        {"a configuration while an interface is claimed",
         [&] { return libusb_set_configuration(second, 1); }, LIBUSB_ERROR_BUSY},
        {"no kernel driver is active", [&] { return libusb_kernel_driver_active(second, 1); }, 0},
        {"no kernel driver to detach", [&] { return libusb_detach_kernel_driver(second, 1); },
         LIBUSB_ERROR_NOT_FOUND},
        {"claiming with automatic detach",
         [&] {
             // With automatic detach libusb tries to remove a kernel driver before claiming. None
             // is bound, and that must not make the claim fail.
             libusb_set_auto_detach_kernel_driver(second, 1);
             return libusb_claim_interface(second, 1);
         },
         0},
        {"a halt cleared", [&] { return libusb_clear_halt(first, 0x86); }, 0},
        {"a stalled control request",
         [&] {
             unsigned char byte = 0;
             return libusb_control_transfer(second, 0xC0, 0x01, 0, 0, &byte, 1, 100);
         },
         1},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message, as the check itself reads the same for all of
        // them.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }

    // Released everywhere, the device takes a configuration that it has and refuses others.
    ASSERT_EQ(libusb_release_interface(first, 0), 0);
    ASSERT_EQ(libusb_release_interface(second, 1), 0);
    // The device has a single configuration, numbered 1, so 2 is not found. With no interface
    // claimed any more, setting 1 is no longer answered with busy.
    EXPECT_EQ(libusb_set_configuration(first, 2), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_set_configuration(first, 1), 0);
    int configuration = -1;
    EXPECT_EQ(libusb_get_configuration(first, &configuration), 0);
    EXPECT_EQ(configuration, 1);
}

TEST_F(UsbfsBusTest, AResetReachesTheDeviceAndKeepsTheClaims)
{
    auto gated = std::make_shared<GatedDevice>();
    int device = bus->Plug(gated);
    libusb_device_handle* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    EXPECT_EQ(libusb_reset_device(handle), 0);
    // Exactly one reset arrives, so libusb's call is neither lost nor repeated on its way through
    // the simulator.
    EXPECT_EQ(gated->Resets(), 1);
    // libusb claimed the interface again after the reset: another file cannot have it.
    libusb_device_handle* other = Open(device);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(libusb_claim_interface(other, 0), LIBUSB_ERROR_BUSY);
}

TEST_F(UsbfsBusTest, TheStreamsAnswersBecomeLibusbResults)
{
    auto camera = std::make_shared<VexaSim::SimFx3Camera>();
    int device = bus->Plug(camera);
    libusb_device_handle* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);

    struct Row
    {
        const char* name;
        Stream::Step step;
        int result;
        int moved;
        int status;   // of the URB, as reaped
    };
    // Each row follows one scripted step from the device to the caller. On a time-out libusb
    // discards the URB, so it is reaped with -ENOENT while the caller gets LIBUSB_ERROR_TIMEOUT;
    // bytes that arrived before the limit, 300 in the last row, are still reported.
    const std::vector<Row> rows = {
        {"a full read", Stream::Deliver(4096), 0, 4096, 0},
        {"a short read", Stream::Deliver(1000), 0, 1000, 0},
        {"a stall", Stream::Stall(), LIBUSB_ERROR_PIPE, 0, -EPIPE},
        {"nothing until the time limit", Stream::Timeout(), LIBUSB_ERROR_TIMEOUT, 0, -ENOENT},
        {"part, then the time limit", Stream::DeliverThenTimeout(300), LIBUSB_ERROR_TIMEOUT, 300,
         -ENOENT},
    };
    std::vector<unsigned char> buffer(4096);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the records of the previous row, so the single URB counted below belongs to this
        // transfer.
        bus->ClearUrbs();
        camera->Stream().SetScript({row.step});
        // Starts at -1 so that a transfer which leaves the count unwritten cannot pass for one
        // that moved 0 bytes.
        int moved = -1;
        // The limit of 20 ms keeps the two time-out rows short.
        EXPECT_EQ(libusb_bulk_transfer(handle, 0x84, buffer.data(), 4096, &moved, 20), row.result);
        EXPECT_EQ(moved, row.moved);
        for (int i = 0; i < moved; ++i)
            ASSERT_EQ(buffer[static_cast<size_t>(i)], Stream::StreamByte(static_cast<uint64_t>(i)));
        std::vector<SimUrbRecord> urbs = bus->Urbs(device);
        ASSERT_EQ(urbs.size(), 1u);
        EXPECT_EQ(urbs[0].status, row.status);
        EXPECT_EQ(urbs[0].actual, row.moved);
        camera->Stream().SetFrame({});   // the stream starts again at byte 0
    }
    // URBs given up at the time limit must have been reaped too, leaving none behind on the bus.
    EXPECT_EQ(bus->NmrInFlight(), 0);
}

TEST_F(UsbfsBusTest, WithoutScatterGatherLibusbSplitsIntoContinuedUrbs)
{
    // Must come before Open, as libusb asks for the file's capabilities while opening the device
    // and then keeps to that answer.
    bus->SetScatterGather(false);
    auto camera = std::make_shared<VexaSim::SimFx3Camera>();
    int device = bus->Plug(camera);
    libusb_device_handle* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);

    // 40,000 bytes: two full URBs and the rest, each after the first continuing the transfer.
    camera->Stream().SetScript(
        {Stream::Deliver(40000), Stream::Deliver(20000), Stream::Deliver(5000)});
    // Holds three transfers back to back, at offsets 0, 40000 and 60000, so the final loop can
    // compare the 65,000 delivered bytes as one stream.
    std::vector<unsigned char> buffer(100000);
    int moved = 0;
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x84, buffer.data(), 40000, &moved, 500), 0);
    EXPECT_EQ(moved, 40000);
    std::vector<SimUrbRecord> urbs = bus->Urbs(device);
    ASSERT_EQ(urbs.size(), 3u);
    EXPECT_EQ(urbs[0].length, 16384);
    EXPECT_EQ(urbs[1].length, 16384);
    // The remainder is 40000 - 32768 = 7232 bytes.
    EXPECT_EQ(urbs[2].length, 40000 - 2 * 16384);
    // The first URB begins the transfer and so lacks the continuation flag that later ones carry.
    // The short-not-OK flag makes an early end count as an error in a URB that has others behind
    // it.
    EXPECT_EQ(urbs[0].flags & USBDEVFS_URB_BULK_CONTINUATION, 0u);
    EXPECT_NE(urbs[1].flags & USBDEVFS_URB_BULK_CONTINUATION, 0u);
    EXPECT_NE(urbs[0].flags & USBDEVFS_URB_SHORT_NOT_OK, 0u);

    // A short packet in the second of three URBs ends the transfer and halts the endpoint for
    // the URB that continues it: queued, it is cancelled; submitted after, it is refused. Either
    // way it takes nothing from the device, and the next transfer starts with the next bytes.
    // (libusb lets its last URB be short without the flag.)
    bus->ClearUrbs();
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x84, buffer.data() + 40000, 3 * 16384, &moved, 500), 0);
    EXPECT_EQ(moved, 20000);
    urbs = bus->Urbs(device);
    // Two or three records are both right, depending on whether libusb had submitted the third URB
    // before the second one ended short.
    ASSERT_GE(urbs.size(), 2u);
    ASSERT_LE(urbs.size(), 3u);
    EXPECT_EQ(urbs[0].status, 0);
    EXPECT_EQ(urbs[1].status, -EREMOTEIO);
    // The first URB takes 16384 of the 20,000 bytes, which leaves 3616 for the second.
    EXPECT_EQ(urbs[1].actual, 20000 - 16384);
    if (urbs.size() == 3) {
        EXPECT_EQ(urbs[2].status, -ECONNRESET);
        EXPECT_EQ(urbs[2].actual, 0);
    }
    // 5536 bytes fit in one URB, which is therefore also the last, so receiving only 5000 is a
    // success.
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x84, buffer.data() + 60000, 5536, &moved, 500), 0);
    EXPECT_EQ(moved, 5000);
    // An unbroken sequence across all three transfers shows that the short packet neither lost nor
    // repeated a byte.
    for (int i = 0; i < 65000; ++i)
        ASSERT_EQ(buffer[static_cast<size_t>(i)], Stream::StreamByte(static_cast<uint64_t>(i)))
            << i;
}

TEST_F(UsbfsBusTest, APendingReadWaitsForTheDevicesKick)
{
    auto gated = std::make_shared<GatedDevice>();
    int device = bus->Plug(gated);
    libusb_device_handle* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);

    std::vector<unsigned char> buffer(512);
    int moved = -1;
    auto read = std::async(std::launch::async, [&] {
        // A time limit of 0 means none, so only the device can end this read. The buffer and count
        // belong to the reading thread until get() returns.
        return libusb_bulk_transfer(handle, 0x81, buffer.data(), 512, &moved, 0);
    });
    // Without this wait the gate might open before the read is submitted; the read would then be
    // served at the first request, and the count of 2 below would be wrong.
    ASSERT_TRUE(bus->WaitInFlight(device, 0x81, 1));
    EXPECT_EQ(gated->Asked(), 1);   // asked once; not again without a kick
    gated->Open(100);
    ASSERT_EQ(read.wait_for(Generous), std::future_status::ready);
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(moved, 100);
    EXPECT_EQ(buffer[99], 0xA5);
    // The second request is the one caused by the kick in Open.
    EXPECT_EQ(gated->Asked(), 2);
}

TEST_F(UsbfsBusTest, ABlockingReapWaitsForTheCompletion)
{
    auto gated = std::make_shared<GatedDevice>();
    int device = bus->Plug(gated);
    // Talks to the device node directly, because libusb reaps without blocking and so would not
    // reach the blocking ioctl.
    int fd = open(bus->DeviceNode(device).c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << std::strerror(errno);

    unsigned char buffer[64] = {};
    // The URB and its buffer must stay alive and in place until the URB is reaped, since
    // completion writes to both.
    usbdevfs_urb urb{};
    urb.type = USBDEVFS_URB_TYPE_BULK;
    urb.endpoint = 0x81;
    urb.buffer = buffer;
    urb.buffer_length = sizeof buffer;
    ASSERT_EQ(ioctl(fd, USBDEVFS_SUBMITURB, &urb), 0);
    void* reaped = nullptr;
    // Nothing has completed while the gate is shut, so the non-blocking reap fails at once with
    // EAGAIN.
    EXPECT_EQ(ioctl(fd, USBDEVFS_REAPURBNDELAY, &reaped), -1);
    EXPECT_EQ(errno, EAGAIN);

    ASSERT_TRUE(bus->WaitInFlight(device, 0x81, 1));
    auto reap =
        std::async(std::launch::async, [&] { return ioctl(fd, USBDEVFS_REAPURB, &reaped); });
    EXPECT_EQ(reap.wait_for(20ms), std::future_status::timeout);   // absence only
    gated->Open(10);
    ASSERT_EQ(reap.wait_for(Generous), std::future_status::ready);
    EXPECT_EQ(reap.get(), 0);
    // Reaping hands back the address that was submitted, which is how a caller with several URBs
    // knows which one finished.
    EXPECT_EQ(reaped, &urb);
    EXPECT_EQ(urb.status, 0);
    EXPECT_EQ(urb.actual_length, 10);
    EXPECT_EQ(buffer[9], 0xA5);
    // Ten bytes fill indexes 0 to 9; the rest of the buffer stays as it was.
    EXPECT_EQ(buffer[10], 0);

    // A discarded URB is reaped with -ENOENT; discarding it again finds nothing.
    gated->Open(0);
    // With the gate shut again the same URB waits once more; otherwise it would complete at once
    // with 10 bytes and there would be nothing to discard.
    ASSERT_EQ(ioctl(fd, USBDEVFS_SUBMITURB, &urb), 0);
    ASSERT_TRUE(bus->WaitInFlight(device, 0x81, 1));
    EXPECT_EQ(ioctl(fd, USBDEVFS_DISCARDURB, &urb), 0);
    EXPECT_EQ(ioctl(fd, USBDEVFS_DISCARDURB, &urb), -1);
    EXPECT_EQ(errno, EINVAL);
    // Discarding cancels the URB but does not hand it back, so it still has to be reaped before
    // its memory can be reused.
    ASSERT_EQ(ioctl(fd, USBDEVFS_REAPURB, &reaped), 0);
    EXPECT_EQ(urb.status, -ENOENT);
    close(fd);
    // Confirms that the bus has noticed the close, as this descriptor is unknown to the fixture's
    // CloseAll.
    EXPECT_TRUE(bus->WaitFilesClosed());
}

TEST_F(UsbfsBusTest, AnUnplugEndsAPendingReadAndTheDeviceReturnsAtANewAddress)
{
    auto gated = std::make_shared<GatedDevice>();
    int device = bus->Plug(gated);
    // The reference kept by Listed holds this object in memory after the unplug. Without it the
    // new device could be allocated at the same address, and the comparison of before and after
    // would mean nothing.
    libusb_device* before = Listed(device);
    libusb_device_handle* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    // Copied now because the path contains the address, which changes when the device returns.
    const std::string node = bus->DeviceNode(device);

    std::vector<unsigned char> buffer(512);
    int moved = -1;
    auto read = std::async(std::launch::async, [&] {
        // The limit of 5 seconds is shorter than the 10 the test waits, so an unplug that goes
        // unnoticed shows up as a time-out error and not as LIBUSB_ERROR_NO_DEVICE.
        return libusb_bulk_transfer(handle, 0x81, buffer.data(), 512, &moved, 5000);
    });
    ASSERT_TRUE(bus->WaitInFlight(device, 0x81, 1));
    bus->Unplug(device);
    ASSERT_EQ(read.wait_for(Generous), std::future_status::ready);
    EXPECT_EQ(read.get(), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(moved, 0);

    // The old handle reaches nothing, the node is gone and the old device does not open.
    unsigned char byte = 0;
    EXPECT_EQ(libusb_control_transfer(handle, 0xC0, 0x01, 0, 0, &byte, 1, 100),
              LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(access(node.c_str(), F_OK), -1);
    libusb_device_handle* stale = nullptr;
    ASSERT_NE(libusb_open(before, &stale), 0);
    EXPECT_EQ(Listed(device), nullptr);
    // A handle whose device has gone still has to be closed; doing it here takes it off the list
    // before the variable is reused.
    Close(handle);

    // Plugs the same device object back in under its old bus index. Only the address moves on,
    // from 2 to 3, as it would for a replugged device.
    bus->Plug(device);
    EXPECT_EQ(bus->Address(device), 3);
    libusb_device* after = Listed(device);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    // Serving a read through the new handle shows that the device's link works again after the
    // replug.
    gated->Open(8);
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x81, buffer.data(), 512, &moved, 500), 0);
    EXPECT_EQ(moved, 8);
}

TEST_F(UsbfsBusTest, LibusbsHotPlugMonitorSeesArrivalsAndRemovals)
{
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        GTEST_SKIP() << "this libusb has no hot-plug support";
    struct Seen
    {
        std::atomic<int> arrived{0};
        std::atomic<int> left{0};
    } seen;
    auto callback = [](libusb_context*, libusb_device* device, libusb_hotplug_event event,
                       void* data) {
        libusb_device_descriptor descriptor{};
        // libusb answers from its cached descriptor, so this also works for a device that has
        // already left.
        libusb_get_device_descriptor(device, &descriptor);
        // Other devices, such as the root hub, must not disturb the counts. Returning 0 keeps the
        // callback registered, whereas 1 would remove it.
        if (descriptor.idVendor != 0xF0C5)
            return 0;
        auto* counts = static_cast<Seen*>(data);
        ++(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? counts->arrived : counts->left);
        return 0;
    };
    libusb_hotplug_callback_handle registration = 0;
    // The flags argument is 0, so devices already present are not reported and the first arrival
    // counted is the one plugged below.
    ASSERT_EQ(libusb_hotplug_register_callback(
                  Context(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                  0, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                  callback, &seen, &registration),
              0);
    // Runs libusb's events until the count is reached, within a generous bound.
    auto pumpUntil = [&](std::atomic<int>& count, int wanted) {
        auto deadline = std::chrono::steady_clock::now() + Generous;
        while (count.load() < wanted && std::chrono::steady_clock::now() < deadline) {
            timeval tick{0, 10000};
            libusb_handle_events_timeout_completed(Context(), &tick, nullptr);
        }
        // Compares for equality, so a surplus event seen by then fails the check just as a missing
        // one does.
        return count.load() == wanted;
    };

    int device = bus->Plug(std::make_shared<GatedDevice>());
    EXPECT_TRUE(pumpUntil(seen.arrived, 1));
    bus->Unplug(device);
    EXPECT_TRUE(pumpUntil(seen.left, 1));
    bus->Plug(device);
    // The counter keeps running, so the replug brings it to 2.
    EXPECT_TRUE(pumpUntil(seen.arrived, 2));
    // The callback holds a pointer to the local counters, and the context outlives this function
    // until teardown, so it must be unregistered before they go out of scope.
    libusb_hotplug_deregister_callback(Context(), registration);
}

}   // namespace
