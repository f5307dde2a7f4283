#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <libusb.h>

#include "sim/usb/ISimUsbPersonality.h"
#include "sim/usb/SimUsbTypes.h"

namespace VexaSim {

class SimUsbBus;

// What happened to a device on the bus, as a device watcher hears it.
enum class SimDeviceChange
{
    Plugged,
    Unplugged,
    Kicked,
};

// The shared state of one gate; the bus and the test's SimGate both hold it.
struct SimGateState
{
    SimCallMatch match;
    bool hold = false;
    bool released = false;
    int entered = 0;
};

// Watches the calls that match it: counts them as they enter the bus and, when it holds, keeps
// them waiting at the entry until Release (or until their device leaves). Destroying the gate
// releases it. Movable, not copyable.
class SimGate
{
public:
    SimGate() = default;
    ~SimGate();
    SimGate(SimGate&& other) noexcept;
    SimGate& operator=(SimGate&& other) noexcept;
    SimGate(const SimGate&) = delete;
    SimGate& operator=(const SimGate&) = delete;

    // True once count matching calls have entered; waits at most timeoutMs (-1: the bus's
    // watchdog time, so that a test that is wrong fails instead of hanging).
    bool WaitEntered(int count = 1, int timeoutMs = -1) const;
    int Entered() const;
    void Release();

private:
    friend class SimUsbBus;
    SimGate(SimUsbBus* bus, std::shared_ptr<SimGateState> state);

    SimUsbBus* bus_ = nullptr;
    std::shared_ptr<SimGateState> state_;
};

// A simulated USB bus behind a libusb-shaped surface, for tests and the example host. It keeps
// devices, contexts, device pointers with libusb's reference counts, handles, hot-plug
// registrations and asynchronous transfers; it traces every call and records every broken rule
// (strict checks on what the code under test does, protocol errors its devices see, and at
// teardown whatever was left behind). It answers with libusb's own codes.
//
// Identity: each device has one libusb_device* per context per arrival, never reused during the
// bus's life; a device that leaves and comes back has new pointers everywhere.
//
// Threads: any thread may call it. It never holds its lock while it blocks or calls out (to a
// personality, a hook or a callback); waits release it. It does not serialise transfers on a
// handle, as libusb does not: that is the job of the layer above.
class SimUsbBus
{
public:
    static constexpr int DefaultBulkTransferCap = 16 * 1024 * 1024;
    static constexpr int DefaultWatchdogMs = 10000;
    static constexpr int DefaultEventWaitLimitMs = 60000;
    static constexpr int ControlDataLimit = 4096;

    SimUsbBus();
    // Runs the teardown checks if nobody did and prints what they found.
    ~SimUsbBus();
    SimUsbBus(const SimUsbBus&) = delete;
    SimUsbBus& operator=(const SimUsbBus&) = delete;

    // --- Devices (the test's side) ---
    // Adds a device and plugs it in; device ids count from 1.
    int Plug(std::shared_ptr<ISimUsbPersonality> personality);
    // Plugs a device in again after Unplug (nothing when it is attached).
    void Plug(int device);
    void Unplug(int device);
    void Replug(int device);
    void Kick(int device);
    bool IsAttached(int device) const;
    std::shared_ptr<ISimUsbPersonality> Personality(int device) const;
    // The device's pointer in a context for its current arrival, or null.
    libusb_device* DevicePointer(int device, libusb_context* context) const;
    // libusb's reference count of a pointer the bus handed out (-1 for any other).
    int ReferenceCount(libusb_device* pointer) const;
    // The log level last set on a context with libusb_set_option (-1 when never set).
    int LogLevel(libusb_context* context) const;
    int NmrOpenHandles() const;

    // --- Settings ---
    // Bulk transfers above the cap fail at once with LIBUSB_ERROR_NO_MEM, as usbfs refuses them
    // (0: no cap).
    void SetBulkTransferCap(int bytes);
    // How long a transfer without a time limit, or a held call, may wait before the bus ends it
    // and records a violation.
    void SetWatchdogMs(int ms);
    // How long an event pump with nothing to do blocks.
    void SetEventWaitLimitMs(int ms);
    // Open hands out the value of the last closed handle again.
    void SetReuseClosedHandles(bool reuse);
    void SetTracing(bool on);
    // Called at the entry of every call, on the calling thread, without the bus lock.
    void SetCallHook(std::function<void(const SimCall&)> hook);
    // Called after a device arrived or left, or kicked the bus (from the test or through its
    // link), on the thread that made the change, without the bus lock: a transport that serves
    // the same personalities elsewhere follows its devices this way.
    void SetDeviceWatcher(std::function<void(int device, SimDeviceChange change)> watcher);
    // Faults apply in the order they were injected; the first that matches a call takes it.
    void InjectFault(const SimFault& fault);
    void ClearFaults();

    SimGate Gate(const SimCallMatch& match, bool hold);

    // --- What happened ---
    std::vector<SimCall> Trace() const;
    std::vector<SimCall> Calls(SimCallKind kind) const;
    int CountCalls(SimCallKind kind) const;
    void ClearTrace();
    std::vector<SimViolation> Violations() const;
    void ClearViolations();
    void AddViolation(const std::string& where, const std::string& reason);
    // Records what is left behind: leaked references, open handles, contexts not exited, lists
    // and transfers not freed. Returns every violation. Runs once.
    std::vector<SimViolation> CheckTeardown();

    // --- The libusb surface ---
    int Init(libusb_context** context);
    void Exit(libusb_context* context);
    int SetOption(libusb_context* context, libusb_option option, int value);
    const libusb_version* GetVersion();
    ssize_t GetDeviceList(libusb_context* context, libusb_device*** list);
    void FreeDeviceList(libusb_device** list, int unrefDevices);
    int GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor);
    int Open(libusb_device* device, libusb_device_handle** handle);
    void Close(libusb_device_handle* handle);
    int ResetDevice(libusb_device_handle* handle);
    libusb_device* RefDevice(libusb_device* device);
    void UnrefDevice(libusb_device* device);
    int SetConfiguration(libusb_device_handle* handle, int configuration);
    int ClaimInterface(libusb_device_handle* handle, int interfaceNumber);
    int ReleaseInterface(libusb_device_handle* handle, int interfaceNumber);
    int SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber,
                               int alternateSetting);
    int ControlTransfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                        unsigned int timeout);
    int BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                     int length, int* transferred, unsigned int timeout);
    libusb_transfer* AllocTransfer(int isoPackets);
    int SubmitTransfer(libusb_transfer* transfer);
    int CancelTransfer(libusb_transfer* transfer);
    void FreeTransfer(libusb_transfer* transfer);
    int HotplugRegister(libusb_context* context, int events, int flags, int vendorID,
                        int productID, int deviceClass, libusb_hotplug_callback_fn callback,
                        void* userData, libusb_hotplug_callback_handle* callbackHandle);
    void HotplugDeregister(libusb_context* context, libusb_hotplug_callback_handle callbackHandle);
    int HandleEventsCompleted(libusb_context* context, int* completed);

private:
    friend class SimGate;

    struct Token
    {
        unsigned char byte = 0;   // gives each handed-out value an address of its own
    };
    struct ContextRec;
    struct AttachmentRec;
    struct PointerRec
    {
        Token token;
        int device = -1;
        AttachmentRec* attachment = nullptr;
        ContextRec* context = nullptr;
        int refs = 0;
        bool contextRef = false;   // the context's own reference while the device is attached
        int eventRefs = 0;         // held by queued hot-plug events
        int handleRefs = 0;        // held by open handles
    };
    struct AttachmentRec
    {
        int device = -1;
        bool attached = true;
        libusb_device_descriptor descriptor{};
        SimUsbLayout layout;
        std::vector<PointerRec*> pointers;
    };
    struct DeviceRec
    {
        int id = -1;
        std::shared_ptr<ISimUsbPersonality> personality;
        std::unique_ptr<SimDeviceLink> link;
        AttachmentRec* current = nullptr;
        uint64_t kicks = 0;
        std::string label;
    };
    struct HandleRec
    {
        Token* token = nullptr;
        PointerRec* pointer = nullptr;
        bool open = true;
        int transfers = 0;
        int configuration = 0;
        std::map<int, int> claimed;
    };
    struct Registration
    {
        int handle = 0;
        int events = 0;
        int flags = 0;
        int vendorID = -1;
        int productID = -1;
        int deviceClass = -1;
        libusb_hotplug_callback_fn callback = nullptr;
        void* userData = nullptr;
        bool removed = false;
    };
    struct Event
    {
        libusb_hotplug_event type;
        PointerRec* pointer;
        int onlyRegistration;   // -1: every registration
    };
    struct TransferRec
    {
        libusb_transfer* transfer = nullptr;
        bool submitted = false;
        bool cancelled = false;
        ContextRec* context = nullptr;
    };
    struct ContextRec
    {
        Token token;
        bool alive = true;
        int logLevel = -1;
        std::vector<Registration> registrations;
        std::deque<Event> events;
        bool wake = false;   // a deregistration's wake, kept until an event pump takes it
    };
    struct ListRec
    {
        std::unique_ptr<libusb_device*[]> array;
        int count = 0;
        bool freed = false;
    };
    struct Entry
    {
        SimCall call;
        size_t index = SIZE_MAX;
        HandleRec* countedHandle = nullptr;   // a transfer counted in flight on its handle
    };
    using Lock = std::unique_lock<std::mutex>;

    Entry Enter(SimCall call);
    int64_t Leave(Entry& entry, int64_t result, int transferred = 0);
    void ViolationLocked(const Entry& entry, const std::string& reason);
    void ViolationLocked(const std::string& where, const std::string& reason);

    ContextRec* FindContext(const void* context) const;
    PointerRec* FindPointer(const void* pointer) const;
    HandleRec* FindHandle(const void* handle) const;
    DeviceRec* FindDevice(int device) const;
    ContextRec* CheckContext(Entry& entry, libusb_context* context);
    PointerRec* CheckPointer(Entry& entry, libusb_device* pointer);
    HandleRec* CheckHandle(Entry& entry, libusb_device_handle* handle);
    std::optional<SimFault> TakeFault(const SimCall& call);
    SimHandleState StateOf(const HandleRec& handle) const;
    bool HasRegistrations(const ContextRec& context) const;
    void QueueEvent(ContextRec& context, libusb_hotplug_event type, PointerRec& pointer,
                    int onlyRegistration);
    void DropReference(PointerRec& pointer);
    void AttachLocked(DeviceRec& device, const libusb_device_descriptor& descriptor,
                      const SimUsbLayout& layout);
    void UnplugLocked(DeviceRec& device);
    int RunBulk(Entry& entry, HandleRec* handle, unsigned char* data, int length,
                unsigned int timeout, int* transferred);
    bool Completable(const ContextRec& context) const;
    void CompleteTransfer(libusb_transfer* transfer, bool cancelled);
    void DeliverEvent(libusb_context* context, const Event& event);
    bool WaitForGates(Lock& lock, const Entry& entry);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;

    uint64_t seq_ = 0;
    bool tracing_ = true;
    std::vector<SimCall> trace_;
    std::vector<SimViolation> violations_;
    std::function<void(const SimCall&)> hook_;
    std::function<void(int, SimDeviceChange)> watcher_;
    std::vector<SimFault> faults_;
    std::vector<std::shared_ptr<SimGateState>> gates_;
    bool checked_ = false;

    int bulkTransferCap_ = DefaultBulkTransferCap;
    int watchdogMs_ = DefaultWatchdogMs;
    int eventWaitLimitMs_ = DefaultEventWaitLimitMs;
    bool reuseClosedHandles_ = false;
    Token* lastClosedHandle_ = nullptr;
    int nextHotplugHandle_ = 1;

    std::vector<std::unique_ptr<DeviceRec>> devices_;
    std::vector<std::unique_ptr<AttachmentRec>> attachments_;
    std::vector<std::unique_ptr<ContextRec>> contexts_;
    std::vector<std::unique_ptr<PointerRec>> pointers_;
    std::vector<std::unique_ptr<Token>> handleTokens_;
    std::vector<std::unique_ptr<HandleRec>> handles_;
    std::vector<std::unique_ptr<ListRec>> lists_;
    std::unordered_map<const void*, ContextRec*> contextIndex_;
    std::unordered_map<const void*, PointerRec*> pointerIndex_;
    std::unordered_map<const void*, HandleRec*> handleIndex_;   // the latest record per value
    std::unordered_map<const void*, ListRec*> listIndex_;
    std::unordered_map<const void*, std::unique_ptr<TransferRec>> transfers_;
};

} // namespace VexaSim
