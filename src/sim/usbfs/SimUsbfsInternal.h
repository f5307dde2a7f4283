#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <umockdev.h>

#include "sim/usb/SimUsbBus.h"
#include "sim/usbfs/SimUsbfsBus.h"

// The records that the files implementing SimUsbfsBus share (devices and bookkeeping, ioctls,
// URBs). Not part of the simulator's interface.
namespace VexaSim {

namespace UsbfsDetail {

// Owns one reference to a GObject.
template <typename T>
class GRef
{
public:
    GRef() = default;
    // Takes over a reference the caller was given.
    static GRef Adopt(T* object)
    {
        GRef ref;
        ref.object_ = object;
        return ref;
    }
    // Takes a reference of its own.
    static GRef Share(T* object)
    {
        if (object != nullptr)
            g_object_ref(object);
        return Adopt(object);
    }
    ~GRef() { Reset(); }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void Reset()
    {
        if (object_ != nullptr)
            g_object_unref(std::exchange(object_, nullptr));
    }

private:
    T* object_ = nullptr;
};

using Data = GRef<UMockdevIoctlData>;
using ClientRef = GRef<UMockdevIoctlClient>;

}   // namespace UsbfsDetail

// One submitted URB, from SUBMITURB until it is reaped or its file is closed.
struct SimUsbfsBus::Urb
{
    uint64_t id = 0;   // submission order
    uint64_t address = 0;   // the URB's address in the client
    uint64_t client = 0;   // Client::id
    int device = -1;
    uint8_t type = 0;
    uint8_t endpoint = 0;
    unsigned flags = 0;
    int length = 0;
    UsbfsDetail::Data data;   // the URB itself, as resolved at submission
    UsbfsDetail::Data buffer;   // its buffer (none when empty)

    enum class Stage
    {
        Queued,   // the personality is (or will be) asked
        Held,   // the device will never finish it: it waits for a discard or the unplug
        Done,   // waits to be reaped
    };
    Stage stage = Stage::Queued;
    int actual = 0;
    int status = 0;
    bool asked = false;   // the personality was asked at least once
    uint64_t askedAtKick = 0;   // the device's kick count when it was last asked
    bool busy = false;   // the personality is serving it right now (outside the lock)
    bool orphaned = false;   // its file closed while it was busy: dropped after serving
    int endStatus = 0;   // a discard or unplug that came while it was busy

    unsigned char* Bytes() const { return buffer ? buffer.get()->data : nullptr; }
};

// One open file of a device node.
struct SimUsbfsBus::Client
{
    uint64_t id = 0;
    int device = -1;
    uint64_t arrival = 0;   // the device's arrival that the node belonged to
    uint32_t capabilities = 0;
    std::set<int> claimed;
    std::deque<uint64_t> done;   // completed URBs, in completion order
    std::set<uint8_t> disabledEndpoints;   // bulk endpoints halted by a failed URB
    UsbfsDetail::ClientRef waitingReap;   // a blocking REAPURB waiting for a completion
    UsbfsDetail::Data waitingSlot;   // where its URB pointer goes
};

// One simulated device, across its arrivals.
struct SimUsbfsBus::Device
{
    int id = -1;
    std::shared_ptr<ISimUsbPersonality> personality;
    bool attached = false;
    uint64_t arrival = 0;
    int address = 0;
    std::string node;   // the current (or last) device node
    std::string sysPath;
    libusb_device_descriptor descriptor{};
    SimUsbLayout layout;
    int configuration = 0;
    std::map<int, int> alternates;   // interface -> its current alternate setting
    std::map<int, uint64_t> owners;   // claimed interface -> Client::id
    uint64_t kicks = 0;
    std::map<uint8_t, std::deque<uint64_t>> queues;   // endpoint -> its URBs in flight, in order
};

// A synchronous request that a personality answers on the serving thread.
struct SimUsbfsBus::Job
{
    enum class Kind
    {
        Control,   // USBDEVFS_CONTROL
        Reset,   // USBDEVFS_RESET
        Configuration,   // the sysfs attribute after SETCONFIGURATION
    };
    Kind kind = Kind::Control;
    UsbfsDetail::ClientRef client;
    UsbfsDetail::Data transfer;   // usbdevfs_ctrltransfer
    UsbfsDetail::Data data;   // its data stage
    int device = -1;
    SimHandleState handle;
    int configuration = 0;
};

// A blocking reap to complete outside the lock: with the next completed URB of its file, or
// with ENODEV when there is none (the device has left).
struct SimUsbfsBus::Delivery
{
    UsbfsDetail::ClientRef client;
    UsbfsDetail::Data slot;
    uint64_t owner = 0;   // Client::id
};

struct SimUsbfsBus::State
{
    mutable std::mutex mutex;   // guards everything below but the testbed
    mutable std::condition_variable changed;   // URB progress, for WaitInFlight
    std::condition_variable work;   // wakes the serving thread
    bool stopping = false;

    // Serialises umockdev's testbed (devices arriving and leaving, attributes). Taken before
    // mutex, never inside it, and never on umockdev's own thread.
    std::mutex testbedMutex;
    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;

    uintptr_t registration = 0;   // names this bus to the notices of closed files
    SimUsbBus links;   // hosts the personalities' links; its libusb surface is not used
    std::map<int, std::unique_ptr<Device>> devices;
    std::map<std::string, std::pair<int, uint64_t>> nodes;   // device node -> device, arrival
    int nextAddress = 2;   // 1 is the root hub

    std::map<UMockdevIoctlClient*, std::unique_ptr<Client>> clients;
    std::map<uint64_t, Client*> clientsById;
    uint64_t nextClient = 1;

    std::map<uint64_t, std::unique_ptr<Urb>> urbs;
    uint64_t nextUrb = 1;
    int64_t bytesInFlight = 0;
    std::vector<SimUrbRecord> history;
    std::deque<Job> jobs;
    std::vector<Delivery> deliveries;

    bool scatterGather = true;
    int urbMemoryLimit = DefaultUrbMemoryLimit;
    std::vector<SimViolation> violations;
    bool checked = false;

    std::thread pump;   // the serving thread; joined before anything it uses goes
};

}   // namespace VexaSim
