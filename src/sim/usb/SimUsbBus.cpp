/*
 * Keeps the records of a simulated USB bus, shared by its threads under one mutex: devices, their
 * arrivals, one device pointer per arrival and context, gates, faults and violations. Plugging and
 * unplugging change these records, queue hot-plug events for contexts with live registrations and
 * wake waiters through changed_; the device watcher is called only after the lock is released. A
 * call on the bus runs between Enter, which numbers it, traces it and holds it at its gates, and
 * Leave, which completes the same trace entry. The mutex is not recursive, so the Find, Check and
 * Locked helpers rely on the caller's lock and must not call the public methods that take it.
 */
#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "sim/usb/SimUsbBusInternal.h"

namespace VexaSim {

using namespace BusDetail;

// --- SimDeviceLink ---

void SimDeviceLink::Kick()
{
    // Takes the bus lock and then runs the device watcher on the calling thread, so a personality
    // must expect the watcher's work inside its own call.
    bus_->Kick(device_);
}

void SimDeviceLink::Violation(const std::string& reason)
{
    bus_->AddViolation("device " + std::to_string(device_), reason);
}

void SimDeviceLink::Unplug()
{
    bus_->Unplug(device_);
}

void SimDeviceLink::Plug()
{
    bus_->Plug(device_);
}

// --- SimGate ---

SimGate::SimGate(SimUsbBus* bus, std::shared_ptr<SimGateState> state)
    : bus_(bus), state_(std::move(state))
{
}

SimGate::~SimGate()
{
    // A default-made or moved-from gate has no bus and nothing to release. Any other gate must be
    // destroyed before its bus, which it reaches through a plain pointer.
    if (bus_ == nullptr)
        return;
    std::lock_guard<std::mutex> hold(bus_->mutex_);
    // Erasing the gate from the list would not free a waiting call, which keeps its own reference
    // to the state; this flag is what ends the wait.
    state_->released = true;
    auto& gates = bus_->gates_;
    gates.erase(std::remove(gates.begin(), gates.end(), state_), gates.end());
    bus_->changed_.notify_all();
}

// The source loses its bus pointer, so its destructor returns early instead of releasing the gate
// that now lives here.
SimGate::SimGate(SimGate&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), state_(std::move(other.state_))
{
}

SimGate& SimGate::operator=(SimGate&& other) noexcept
{
    if (this != &other) {
        // old takes over the gate held so far and is destroyed at the end of this block, which
        // releases that gate once the new one is in place.
        SimGate old(std::move(*this));
        bus_ = std::exchange(other.bus_, nullptr);
        state_ = std::move(other.state_);
    }
    return *this;
}

// Needs a gate made by SimUsbBus::Gate, as do Entered and Release: they use bus_ without a null
// check. Any negative timeout selects the watchdog time.
bool SimGate::WaitEntered(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(bus_->mutex_);
    int ms = timeoutMs < 0 ? bus_->watchdogMs_ : timeoutMs;
    // Returns the predicate's value at the deadline, so a count reached just in time still gives
    // true.
    return bus_->changed_.wait_until(lock, After(ms),
                                     [&] { return state_->entered >= count; });
}

int SimGate::Entered() const
{
    std::lock_guard<std::mutex> hold(bus_->mutex_);
    return state_->entered;
}

// The gate stays in the bus's list and goes on counting matching calls; it just no longer holds
// them.
void SimGate::Release()
{
    std::lock_guard<std::mutex> hold(bus_->mutex_);
    state_->released = true;
    bus_->changed_.notify_all();
}

// --- Construction, devices and settings ---

SimUsbBus::SimUsbBus() = default;

SimUsbBus::~SimUsbBus()
{
    bool checked;
    {
        // The flag is copied in a scope of its own so that the mutex is free again when
        // CheckTeardown runs.
        std::lock_guard<std::mutex> hold(mutex_);
        checked = checked_;
    }
    if (!checked) {
        for (const SimViolation& violation : CheckTeardown())
            std::fprintf(stderr, "simulated USB bus: %s\n", violation.Describe().c_str());
    }
    for (auto& [address, record] : transfers_) {
        libusb_transfer* transfer = record->transfer;
        // The buffer goes first, because its address is read from the transfer. Without the flag
        // it belongs to the submitter and is left alone. Both blocks must come from the malloc
        // family.
        if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
            std::free(transfer->buffer);
        std::free(transfer);
    }
}

int SimUsbBus::Plug(std::shared_ptr<ISimUsbPersonality> personality)
{
    SimDeviceLink* link;
    int id;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto device = std::make_unique<DeviceRec>();
        // The id is the record's index plus one, and FindDevice relies on it: the third device
        // gets id 3 and sits at index 2. Removing or reordering records would break every later
        // lookup.
        id = static_cast<int>(devices_.size()) + 1;
        device->id = id;
        device->personality = personality;
        device->link = std::make_unique<SimDeviceLink>(this, id);
        // The raw link stays valid when devices_ grows, since the vector moves owning pointers and
        // not the records.
        link = device->link.get();
        devices_.push_back(std::move(device));
    }
    // The personality gets its link before its device appears on the bus, and without the lock, so
    // it may call back through the link at once.
    personality->Attach(link);
    Plug(id);
    return id;
}

void SimUsbBus::Plug(int device)
{
    std::shared_ptr<ISimUsbPersonality> personality = Personality(device);
    if (!personality)
        return;
    // Asked outside the lock: a personality may be busy in a handler of its own.
    libusb_device_descriptor descriptor = personality->Descriptor();
    SimUsbLayout layout = personality->Layout();
    std::string label = personality->Label();
    std::function<void(int, SimDeviceChange)> watcher;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        DeviceRec* record = FindDevice(device);
        record->label = label;
        // Tested only now because the lock was free while the personality answered, and another
        // thread may have plugged the device in meanwhile. The label is refreshed even then.
        if (record->current != nullptr && record->current->attached)
            return;
        AttachLocked(*record, descriptor, layout);
        // Copied under the lock and called after it, so the watcher may call the bus and may be
        // replaced while it runs.
        watcher = watcher_;
    }
    if (watcher)
        watcher(device, SimDeviceChange::Plugged);
}

void SimUsbBus::Unplug(int device)
{
    std::function<void(int, SimDeviceChange)> watcher;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        DeviceRec* record = FindDevice(device);
        // A second unplug changes nothing and tells the watcher nothing.
        if (record == nullptr || record->current == nullptr || !record->current->attached)
            return;
        UnplugLocked(*record);
        watcher = watcher_;
    }
    if (watcher)
        watcher(device, SimDeviceChange::Unplugged);
}

void SimUsbBus::Replug(int device)
{
    // The two steps lock separately, so other threads can see the device absent in between. A
    // device already unplugged is simply plugged in.
    Unplug(device);
    Plug(device);
}

void SimUsbBus::Kick(int device)
{
    std::function<void(int, SimDeviceChange)> watcher;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        DeviceRec* record = FindDevice(device);
        if (record == nullptr)
            return;
        // The count keeps a kick visible to a waiter that compares it with an earlier value, where
        // a notification alone could be missed. A detached device can be kicked too.
        ++record->kicks;
        changed_.notify_all();
        watcher = watcher_;
    }
    if (watcher)
        watcher(device, SimDeviceChange::Kicked);
}

bool SimUsbBus::IsAttached(int device) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    DeviceRec* record = FindDevice(device);
    return record != nullptr && record->current != nullptr && record->current->attached;
}

std::shared_ptr<ISimUsbPersonality> SimUsbBus::Personality(int device) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    DeviceRec* record = FindDevice(device);
    return record == nullptr ? nullptr : record->personality;
}

libusb_device* SimUsbBus::DevicePointer(int device, libusb_context* context) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    DeviceRec* record = FindDevice(device);
    if (record == nullptr || record->current == nullptr)
        return nullptr;
    // A context is known to callers by the address of its token, hence the comparison by address.
    // An unplug leaves current set, so the pointer of the last arrival is still found afterwards.
    for (PointerRec* pointer : record->current->pointers)
        if (&pointer->context->token == static_cast<const void*>(context))
            return reinterpret_cast<libusb_device*>(&pointer->token);
    return nullptr;
}

int SimUsbBus::ReferenceCount(libusb_device* pointer) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    PointerRec* record = FindPointer(pointer);
    return record == nullptr ? -1 : record->refs;
}

int SimUsbBus::LogLevel(libusb_context* context) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    ContextRec* record = FindContext(context);
    return record == nullptr ? -1 : record->logLevel;
}

int SimUsbBus::NmrOpenHandles() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                          [](const auto& handle) { return handle->open; }));
}

void SimUsbBus::SetBulkTransferCap(int bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    bulkTransferCap_ = bytes;
}

void SimUsbBus::SetWatchdogMs(int ms)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // A wait already under way keeps the deadline worked out when it began.
    watchdogMs_ = ms;
}

void SimUsbBus::SetEventWaitLimitMs(int ms)
{
    std::lock_guard<std::mutex> hold(mutex_);
    eventWaitLimitMs_ = ms;
}

void SimUsbBus::SetReuseClosedHandles(bool reuse)
{
    std::lock_guard<std::mutex> hold(mutex_);
    reuseClosedHandles_ = reuse;
}

void SimUsbBus::SetTracing(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    tracing_ = on;
}

void SimUsbBus::SetCallHook(std::function<void(const SimCall&)> hook)
{
    std::lock_guard<std::mutex> hold(mutex_);
    hook_ = std::move(hook);
}

void SimUsbBus::SetDeviceWatcher(std::function<void(int device, SimDeviceChange change)> watcher)
{
    std::lock_guard<std::mutex> hold(mutex_);
    watcher_ = std::move(watcher);
}

void SimUsbBus::InjectFault(const SimFault& fault)
{
    std::lock_guard<std::mutex> hold(mutex_);
    faults_.push_back(fault);
}

void SimUsbBus::ClearFaults()
{
    std::lock_guard<std::mutex> hold(mutex_);
    faults_.clear();
}

SimGate SimUsbBus::Gate(const SimCallMatch& match, bool hold)
{
    auto state = std::make_shared<SimGateState>();
    state->match = match;
    state->hold = hold;
    std::lock_guard<std::mutex> guard(mutex_);
    // Only calls that enter from now on are counted or held, as each call looks through the gates
    // once, at its entry.
    gates_.push_back(state);
    return SimGate(this, state);
}

// --- Call bookkeeping ---

SimUsbBus::Entry SimUsbBus::Enter(SimCall call)
{
    Entry entry;
    std::function<void(const SimCall&)> hook;
    {
        Lock lock(mutex_);
        if (call.handle != nullptr) {
            // A closed handle still yields its device for the trace, but only a transfer on an
            // open handle is counted as in flight.
            if (HandleRec* handle = FindHandle(call.handle)) {
                call.device = handle->pointer->device;
                bool transfer = call.kind == SimCallKind::ControlTransfer ||
                                call.kind == SimCallKind::BulkTransfer;
                if (transfer && handle->open) {
                    // Counted before the gates, so a transfer held there is already in flight.
                    // Leave must follow each Enter, or the count stays too high.
                    ++handle->transfers;
                    entry.countedHandle = handle;
                }
            }
        }
        if (call.pointer != nullptr && call.device < 0)
            if (PointerRec* pointer = FindPointer(call.pointer))
                call.device = pointer->device;
        call.seq = ++seq_;
        entry.call = call;
        if (tracing_) {
            trace_.push_back(call);
            // An index, not a pointer, since trace_ may reallocate while the call runs.
            entry.index = trace_.size() - 1;
        }
        // May release the lock while it waits, so records looked up before it can have changed
        // afterwards.
        WaitForGates(lock, entry);
        // Read after the gates: a hook set while the call was held is the one that runs.
        hook = hook_;
    }
    if (hook)
        hook(entry.call);
    return entry;
}

int64_t SimUsbBus::Leave(Entry& entry, int64_t result, int transferred)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Uses the record stored at entry rather than a new lookup, because a reused handle value may
    // by now lead to another record.
    if (entry.countedHandle != nullptr)
        --entry.countedHandle->transfers;
    entry.call.result = result;
    entry.call.transferred = transferred;
    // Entries and exits draw on one counter, so overlaps can be read from the trace: if A enters
    // at 5, B enters at 6 and leaves at 7, and A leaves at 8, then B ran within A.
    entry.call.endSeq = ++seq_;
    // The trace may have been cleared during the call, leaving the index past the end or on
    // another call; the sequence number tells them apart. An untraced call has index SIZE_MAX and
    // fails the first test.
    if (entry.index < trace_.size() && trace_[entry.index].seq == entry.call.seq)
        trace_[entry.index] = entry.call;
    return result;
}

bool SimUsbBus::WaitForGates(Lock& lock, const Entry& entry)
{
    // Gates are gathered first and waited for together, since gates_ may change once the wait
    // releases the lock. The shared references keep their states alive.
    std::vector<std::shared_ptr<SimGateState>> holding;
    bool matched = false;
    for (const auto& gate : gates_) {
        if (!gate->match.Matches(entry.call))
            continue;
        matched = true;
        // Counted before any waiting, so WaitEntered can return while the call is still held.
        ++gate->entered;
        if (gate->hold && !gate->released)
            holding.push_back(gate);
    }
    if (matched)
        changed_.notify_all();
    if (holding.empty())
        return true;
    DeviceRec* device = FindDevice(entry.call.device);
    // The arrival is fixed here: after a quick replug, device->current would be attached again and
    // hide that the call's own arrival has ended.
    AttachmentRec* attachment = device == nullptr ? nullptr : device->current;
    bool ended = changed_.wait_until(lock, After(watchdogMs_), [&] {
        if (attachment != nullptr && !attachment->attached)
            return true;
        return std::all_of(holding.begin(), holding.end(),
                           [](const auto& gate) { return gate->released; });
    });
    // Enter ignores the result, so after this violation the call goes on as if released.
    if (!ended)
        ViolationLocked(entry, "a held call was never released");
    return ended;
}

void SimUsbBus::ViolationLocked(const Entry& entry, const std::string& reason)
{
    ViolationLocked(entry.call.Describe(), reason);
}

void SimUsbBus::ViolationLocked(const std::string& where, const std::string& reason)
{
    // Stamped with the latest number drawn on the bus, which places the violation among the calls
    // but need not be the offending call's own number.
    violations_.push_back(SimViolation{seq_, where, reason});
}

SimUsbBus::ContextRec* SimUsbBus::FindContext(const void* context) const
{
    auto found = contextIndex_.find(context);
    return found == contextIndex_.end() ? nullptr : found->second;
}

SimUsbBus::PointerRec* SimUsbBus::FindPointer(const void* pointer) const
{
    auto found = pointerIndex_.find(pointer);
    return found == pointerIndex_.end() ? nullptr : found->second;
}

SimUsbBus::HandleRec* SimUsbBus::FindHandle(const void* handle) const
{
    auto found = handleIndex_.find(handle);
    return found == handleIndex_.end() ? nullptr : found->second;
}

SimUsbBus::DeviceRec* SimUsbBus::FindDevice(int device) const
{
    // Calls without a known device carry a negative id and get null here.
    if (device < 1 || device > static_cast<int>(devices_.size()))
        return nullptr;
    return devices_[static_cast<size_t>(device) - 1].get();
}

// Like the other two checks, records one violation and returns null at the first broken rule; the
// caller then has to choose the error code.
SimUsbBus::ContextRec* SimUsbBus::CheckContext(Entry& entry, libusb_context* context)
{
    if (context == nullptr) {
        ViolationLocked(entry, "a null context (libusb's default context is never used)");
        return nullptr;
    }
    ContextRec* record = FindContext(context);
    if (record == nullptr) {
        ViolationLocked(entry, "a context the bus never handed out");
        return nullptr;
    }
    if (!record->alive) {
        ViolationLocked(entry, "a context that was exited");
        return nullptr;
    }
    return record;
}

SimUsbBus::PointerRec* SimUsbBus::CheckPointer(Entry& entry, libusb_device* pointer)
{
    if (pointer == nullptr) {
        ViolationLocked(entry, "a null device pointer");
        return nullptr;
    }
    PointerRec* record = FindPointer(pointer);
    if (record == nullptr) {
        ViolationLocked(entry, "a device pointer the bus never handed out");
        return nullptr;
    }
    // Set before the remaining checks, so Leave writes the device to the trace even when the
    // pointer is refused.
    entry.call.device = record->device;
    if (!record->context->alive) {
        ViolationLocked(entry, "a device pointer of an exited context");
        return nullptr;
    }
    // Records outlive their last reference, which is how a stale pointer is recognised here
    // instead of being read after it was freed.
    if (record->refs <= 0) {
        ViolationLocked(entry, "a device pointer whose reference count is 0");
        return nullptr;
    }
    return record;
}

SimUsbBus::HandleRec* SimUsbBus::CheckHandle(Entry& entry, libusb_device_handle* handle)
{
    if (handle == nullptr) {
        ViolationLocked(entry, "a null handle");
        return nullptr;
    }
    HandleRec* record = FindHandle(handle);
    if (record == nullptr) {
        ViolationLocked(entry, "a handle the bus never handed out");
        return nullptr;
    }
    if (!record->open) {
        ViolationLocked(entry, "a call on a closed handle");
        return nullptr;
    }
    return record;
}

std::optional<SimFault> SimUsbBus::TakeFault(const SimCall& call)
{
    // Every fault counts the matching calls it lets pass, also those an earlier fault takes.
    std::optional<SimFault> taken;
    for (auto fault = faults_.begin(); fault != faults_.end();) {
        if (!fault->match.Matches(call)) {
            ++fault;
            continue;
        }
        // With faults A (skip 0, times 1) and B (skip 1, times 1) matching the same calls, the
        // first call takes A and lowers B's skip to 0, and the second takes B.
        if (fault->skip > 0) {
            --fault->skip;
            ++fault;
            continue;
        }
        // A fault that is ready but comes second keeps its times for a later call.
        if (taken) {
            ++fault;
            continue;
        }
        taken = *fault;
        // The fault was copied first because erase destroys it. A times of 0 or less is never
        // counted down, so such a fault stays until ClearFaults.
        if (fault->times > 0 && --fault->times == 0)
            fault = faults_.erase(fault);
        else
            ++fault;
    }
    return taken;
}

SimHandleState SimUsbBus::StateOf(const HandleRec& handle) const
{
    SimHandleState state;
    state.handle = handle.token;
    state.configuration = handle.configuration;
    state.claimed = handle.claimed;
    return state;
}

bool SimUsbBus::HasRegistrations(const ContextRec& context) const
{
    // Deregistered entries can remain in the list, marked as removed, so a list that is not empty
    // does not prove that anyone listens.
    return std::any_of(context.registrations.begin(), context.registrations.end(),
                       [](const Registration& registration) { return !registration.removed; });
}

void SimUsbBus::QueueEvent(ContextRec& context, libusb_hotplug_event type, PointerRec& pointer,
                           int onlyRegistration)
{
    context.events.push_back(Event{type, &pointer, onlyRegistration});
    // The queued event owns a reference, which keeps the pointer usable until delivery. eventRefs
    // records that share and must change together with refs.
    ++pointer.refs;
    ++pointer.eventRefs;
}

void SimUsbBus::DropReference(PointerRec& pointer)
{
    // Reaching 0 frees nothing. The caller also clears the flag or counter that stood for this
    // reference.
    --pointer.refs;
}

void SimUsbBus::AttachLocked(DeviceRec& device, const libusb_device_descriptor& descriptor,
                             const SimUsbLayout& layout)
{
    auto attachment = std::make_unique<AttachmentRec>();
    attachment->device = device.id;
    attachment->descriptor = descriptor;
    attachment->layout = layout;
    AttachmentRec* record = attachment.get();
    attachments_.push_back(std::move(attachment));
    for (const auto& context : contexts_) {
        // An exited context gets no pointer for the new arrival.
        if (!context->alive)
            continue;
        auto pointer = std::make_unique<PointerRec>();
        pointer->device = device.id;
        pointer->attachment = record;
        pointer->context = context.get();
        // This first reference is the context's own, marked by contextRef and given up in
        // UnplugLocked.
        pointer->refs = 1;
        pointer->contextRef = true;
        record->pointers.push_back(pointer.get());
        pointerIndex_[&pointer->token] = pointer.get();
        // Only queued here, as callbacks must not run under the lock; -1 addresses every
        // registration.
        if (HasRegistrations(*context))
            QueueEvent(*context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, *pointer, -1);
        pointers_.push_back(std::move(pointer));
    }
    device.current = record;
    changed_.notify_all();
}

void SimUsbBus::UnplugLocked(DeviceRec& device)
{
    AttachmentRec* attachment = device.current;
    if (attachment == nullptr || !attachment->attached)
        return;
    attachment->attached = false;
    for (PointerRec* pointer : attachment->pointers) {
        if (!pointer->context->alive)
            continue;
        // Queued before the context's reference is dropped: a pointer nobody else holds goes from
        // 1 to 2 and back to 1, so it never touches 0 before the event is delivered.
        if (HasRegistrations(*pointer->context))
            QueueEvent(*pointer->context, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, *pointer, -1);
        if (pointer->contextRef) {
            pointer->contextRef = false;
            DropReference(*pointer);
        }
    }
    // Wakes calls held at a gate, which stop waiting once their arrival is no longer attached.
    changed_.notify_all();
}


} // namespace VexaSim
