#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/usb/ISimUsbPersonality.h"
#include "sim/usb/SimUsbTypes.h"

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
typedef struct _GObject GObject;

namespace VexaSim {

namespace UsbfsDetail {
template <typename T>
class GRef;
}   // namespace UsbfsDetail

enum class SimDeviceChange;

// One URB as the simulated usbfs saw it.
struct SimUrbRecord
{
    int device = -1;
    int type = 0;   // USBDEVFS_URB_TYPE_*
    int endpoint = 0;
    unsigned flags = 0;   // USBDEVFS_URB_*
    int length = 0;   // the URB's buffer length (a control URB's includes its setup packet)
    int actual = 0;   // bytes moved
    int status = 0;   // what it completed with: 0, -ENOENT (discarded), -EPIPE (a stall), ...
    bool done = false;   // completed; false while in flight
};

// Simulated USB devices at the kernel boundary: the personalities that the simulated bus serves
// (ISimUsbPersonality) appear to the real libusb of this process as devices under
// /dev/bus/usb/001 with their sysfs entries, and libusb's usbdevfs ioctls on their device nodes
// are answered here, through umockdev's testbed and its ioctl emulation. The process must run
// with umockdev's preload library (Available() tells).
//
// It knows USB and usbfs, not the devices: descriptors and sysfs come from a personality's
// Descriptor() and Layout(); control URBs and USBDEVFS_CONTROL go to its Control, bulk URBs to
// its Bulk (a personality has no other kind of endpoint, so other URB types are refused, as usbfs
// refuses an URB of the wrong type for its endpoint). URBs of one endpoint are served in order;
// an URB the personality
// leaves pending stays in flight until the personality kicks its link, libusb discards it (at its
// time-out) or the device leaves. Completed URBs are reaped with usbfs's statuses: 0, -EREMOTEIO
// (short with USBDEVFS_URB_SHORT_NOT_OK), -ENOENT (discarded), -EPIPE (a stall), -ENODEV (the
// device left), -EOVERFLOW, -EPROTO (any other failure). A personality's
// LIBUSB_ERROR_TIMEOUT means that the device never finishes: the URB keeps what was moved and
// stays in flight until libusb gives up on it.
//
// Devices leave and return through their links (SimDeviceLink::Unplug and Plug) or through
// Unplug and Plug here: the node and the sysfs entry go (with a "remove" uevent), pending URBs end
// with -ENODEV and every further ioctl on the old node fails with ENODEV; a returning device gets
// a new address and node, under the identity its personality then shows.
//
// Threads: personalities are called on one thread of this object, never with a lock held;
// ioctls are answered on umockdev's thread; the test's calls may come from any thread. A
// personality's links stay valid for the object's life; a personality must not call its link
// after the object is gone (stop its threads first).
class SimUsbfsBus
{
public:
    static constexpr int BusNumber = 1;
    // usbfs refuses URBs beyond this many bytes in flight (its usbfs_memory_mb default).
    static constexpr int DefaultUrbMemoryLimit = 16 * 1024 * 1024;
    static constexpr int DefaultWaitMs = 10000;

    // True when umockdev's preload library is active in this process.
    static bool Available();

    SimUsbfsBus();
    // Stops serving, then frees umockdev's testbed before its ioctl handler (the other order
    // races inside umockdev). Every libusb context on these devices must have ended before.
    ~SimUsbfsBus();
    SimUsbfsBus(const SimUsbfsBus&) = delete;
    SimUsbfsBus& operator=(const SimUsbfsBus&) = delete;

    // --- Devices ---
    // Adds a device and plugs it in; device ids count from 1.
    int Plug(std::shared_ptr<ISimUsbPersonality> personality);
    // Plugs a device in again after Unplug (nothing when it is attached).
    void Plug(int device);
    void Unplug(int device);
    void Replug(int device);
    bool IsAttached(int device) const;
    // The device's current address on the bus (0 while it is away) and its node.
    int Address(int device) const;
    std::string DeviceNode(int device) const;

    // --- Settings ---
    // Whether the files report USBDEVFS_CAP_BULK_SCATTER_GATHER (the default): libusb then
    // submits one URB per transfer, and without it splits transfers into 16 KiB URBs with bulk
    // continuation. Read when a file is opened.
    void SetScatterGather(bool on);
    void SetUrbMemoryLimit(int bytes);

    // --- What happened ---
    // Completed URBs in completion order, then the ones in flight; device -1: all devices.
    std::vector<SimUrbRecord> Urbs(int device = -1) const;
    void ClearUrbs();
    int NmrInFlight(int device = -1) const;
    int NmrOpenFiles() const;
    // True once every file is closed. umockdev learns of a close on its own thread, after
    // close() has returned, so a check for closed files waits for it (at most timeoutMs).
    bool WaitFilesClosed(int timeoutMs = DefaultWaitMs) const;
    // True once count URBs of the device on the endpoint are in flight and the device has
    // answered for each (it took them as pending); waits at most timeoutMs (a test that is wrong
    // fails instead of hanging).
    bool WaitInFlight(int device, int endpoint, int count, int timeoutMs = DefaultWaitMs) const;
    // Protocol errors that the devices saw (SimDeviceLink::Violation) and broken usbfs rules.
    std::vector<SimViolation> Violations() const;
    // Adds what is left behind (open files, URBs in flight) and returns every violation. Runs
    // once.
    std::vector<SimViolation> CheckTeardown();

private:
    struct State;
    struct Urb;
    struct Client;
    struct Device;
    struct Job;
    struct Delivery;
    using Lock = std::unique_lock<std::mutex>;
    using UsbfsData = UsbfsDetail::GRef<UMockdevIoctlData>;

    // SimUsbfsBus.cpp: devices and bookkeeping
    void OnDeviceChange(int device, SimDeviceChange change);
    void Arrive(int device);
    void Leave(int device);
    Device* FindDevice(int device) const;
    void AddViolationLocked(const std::string& where, const std::string& reason);

    // SimUsbfsIoctls.cpp: the ioctls
    static int OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static void OnConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static void OnFinalized(void* registration, GObject* client);
    static uintptr_t Register(SimUsbfsBus* bus);
    static void Unregister(uintptr_t number);
    void Ioctl(UMockdevIoctlClient* client);
    Client* ClientOf(UMockdevIoctlClient* client);
    bool Connected(const Client& client) const;
    SimHandleState HandleOf(const Client& client, const Device& device) const;
    int Capabilities(UMockdevIoctlClient* client);
    int Claim(Client& client, unsigned interfaceNumber);
    int Release(Client& client, unsigned interfaceNumber);
    int SetInterface(UMockdevIoctlClient* client, Client& record);
    int SetConfiguration(UMockdevIoctlClient* client, Client& record);
    int DisconnectClaim(UMockdevIoctlClient* client, Client& record);
    int DriverIoctl(UMockdevIoctlClient* client);
    int Submit(UMockdevIoctlClient* client, Client& record);
    int Discard(UMockdevIoctlClient* client, Client& record);
    bool Reap(UMockdevIoctlClient* client, Client& record, bool wait);
    bool QueueControl(UMockdevIoctlClient* client, Client& record);
    bool QueueReset(UMockdevIoctlClient* client, Client& record);
    void Vanish(UMockdevIoctlClient* client);

    // SimUsbfsUrbs.cpp: serving, completing and reaping URBs
    void PumpLoop();
    Urb* NextServable();
    void Serve(Lock& lock, Urb& urb);
    void RunJob(Job& job);
    void CompleteLocked(Urb& urb, int status);
    void EndLocked(Urb& urb, int status);
    void EndDeviceLocked(Device& device);
    void DropLocked(Urb& urb);
    UsbfsData TakeReapedLocked(Client& client);
    void FlushDeliveries();

    std::unique_ptr<State> state_;
};

}   // namespace VexaSim
