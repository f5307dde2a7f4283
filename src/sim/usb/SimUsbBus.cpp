#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace VexaSim {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

SimCall MakeCall(SimCallKind kind)
{
    SimCall call;
    call.kind = kind;
    return call;
}

libusb_transfer_status StatusOf(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS: return LIBUSB_TRANSFER_COMPLETED;
    case LIBUSB_ERROR_TIMEOUT: return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_PIPE: return LIBUSB_TRANSFER_STALL;
    case LIBUSB_ERROR_NO_DEVICE: return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_OVERFLOW: return LIBUSB_TRANSFER_OVERFLOW;
    default: return LIBUSB_TRANSFER_ERROR;
    }
}

bool MatchesID(int wanted, int actual)
{
    return wanted == LIBUSB_HOTPLUG_MATCH_ANY || wanted == actual;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SimDeviceLink

void SimDeviceLink::Kick()
{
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

// ---------------------------------------------------------------------------------------------
// SimGate

SimGate::SimGate(SimUsbBus* bus, std::shared_ptr<SimGateState> state)
    : bus_(bus), state_(std::move(state))
{
}

SimGate::~SimGate()
{
    if (bus_ == nullptr)
        return;
    std::lock_guard<std::mutex> hold(bus_->mutex_);
    state_->released = true;
    auto& gates = bus_->gates_;
    gates.erase(std::remove(gates.begin(), gates.end(), state_), gates.end());
    bus_->changed_.notify_all();
}

SimGate::SimGate(SimGate&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), state_(std::move(other.state_))
{
}

SimGate& SimGate::operator=(SimGate&& other) noexcept
{
    if (this != &other) {
        SimGate old(std::move(*this));
        bus_ = std::exchange(other.bus_, nullptr);
        state_ = std::move(other.state_);
    }
    return *this;
}

bool SimGate::WaitEntered(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(bus_->mutex_);
    int ms = timeoutMs < 0 ? bus_->watchdogMs_ : timeoutMs;
    return bus_->changed_.wait_until(lock, After(ms),
                                     [&] { return state_->entered >= count; });
}

int SimGate::Entered() const
{
    std::lock_guard<std::mutex> hold(bus_->mutex_);
    return state_->entered;
}

void SimGate::Release()
{
    std::lock_guard<std::mutex> hold(bus_->mutex_);
    state_->released = true;
    bus_->changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Construction, devices and settings

SimUsbBus::SimUsbBus() = default;

SimUsbBus::~SimUsbBus()
{
    bool checked;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        checked = checked_;
    }
    if (!checked) {
        for (const SimViolation& violation : CheckTeardown())
            std::fprintf(stderr, "simulated USB bus: %s\n", violation.Describe().c_str());
    }
    for (auto& [address, record] : transfers_) {
        libusb_transfer* transfer = record->transfer;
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
        id = static_cast<int>(devices_.size()) + 1;
        device->id = id;
        device->personality = personality;
        device->link = std::make_unique<SimDeviceLink>(this, id);
        link = device->link.get();
        devices_.push_back(std::move(device));
    }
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
    std::lock_guard<std::mutex> hold(mutex_);
    DeviceRec* record = FindDevice(device);
    record->label = label;
    if (record->current != nullptr && record->current->attached)
        return;
    AttachLocked(*record, descriptor, layout);
}

void SimUsbBus::Unplug(int device)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (DeviceRec* record = FindDevice(device))
        UnplugLocked(*record);
}

void SimUsbBus::Replug(int device)
{
    Unplug(device);
    Plug(device);
}

void SimUsbBus::Kick(int device)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (DeviceRec* record = FindDevice(device)) {
        ++record->kicks;
        changed_.notify_all();
    }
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
    gates_.push_back(state);
    return SimGate(this, state);
}

// ---------------------------------------------------------------------------------------------
// Trace and violations

std::vector<SimCall> SimUsbBus::Trace() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return trace_;
}

std::vector<SimCall> SimUsbBus::Calls(SimCallKind kind) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<SimCall> calls;
    for (const SimCall& call : trace_)
        if (call.kind == kind)
            calls.push_back(call);
    return calls;
}

int SimUsbBus::CountCalls(SimCallKind kind) const
{
    return static_cast<int>(Calls(kind).size());
}

void SimUsbBus::ClearTrace()
{
    std::lock_guard<std::mutex> hold(mutex_);
    trace_.clear();
}

std::vector<SimViolation> SimUsbBus::Violations() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return violations_;
}

void SimUsbBus::ClearViolations()
{
    std::lock_guard<std::mutex> hold(mutex_);
    violations_.clear();
}

void SimUsbBus::AddViolation(const std::string& where, const std::string& reason)
{
    std::lock_guard<std::mutex> hold(mutex_);
    ViolationLocked(where, reason);
}

std::vector<SimViolation> SimUsbBus::CheckTeardown()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (checked_)
        return violations_;
    checked_ = true;
    for (const auto& context : contexts_)
        if (context->alive)
            ViolationLocked("teardown", "a context was not exited");
    for (const auto& handle : handles_)
        if (handle->open)
            ViolationLocked("teardown", "a handle of device " +
                                            std::to_string(handle->pointer->device) +
                                            " was left open");
    for (const auto& list : lists_)
        if (!list->freed)
            ViolationLocked("teardown", "a device list was not freed");
    for (size_t i = 0; i < transfers_.size(); ++i)
        ViolationLocked("teardown", "an asynchronous transfer was not freed");
    for (const auto& pointer : pointers_) {
        int held = pointer->refs - (pointer->contextRef ? 1 : 0) - pointer->eventRefs -
                   pointer->handleRefs;
        if (held > 0)
            ViolationLocked("teardown", std::to_string(held) + " reference(s) to device " +
                                            std::to_string(pointer->device) + " leaked");
    }
    return violations_;
}

// ---------------------------------------------------------------------------------------------
// Call bookkeeping

SimUsbBus::Entry SimUsbBus::Enter(SimCall call)
{
    Entry entry;
    std::function<void(const SimCall&)> hook;
    {
        Lock lock(mutex_);
        if (call.handle != nullptr) {
            if (HandleRec* handle = FindHandle(call.handle)) {
                call.device = handle->pointer->device;
                bool transfer = call.kind == SimCallKind::ControlTransfer ||
                                call.kind == SimCallKind::BulkTransfer;
                if (transfer && handle->open) {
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
            entry.index = trace_.size() - 1;
        }
        WaitForGates(lock, entry);
        hook = hook_;
    }
    if (hook)
        hook(entry.call);
    return entry;
}

int64_t SimUsbBus::Leave(Entry& entry, int64_t result, int transferred)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (entry.countedHandle != nullptr)
        --entry.countedHandle->transfers;
    entry.call.result = result;
    entry.call.transferred = transferred;
    entry.call.endSeq = ++seq_;
    if (entry.index < trace_.size() && trace_[entry.index].seq == entry.call.seq)
        trace_[entry.index] = entry.call;
    return result;
}

bool SimUsbBus::WaitForGates(Lock& lock, const Entry& entry)
{
    std::vector<std::shared_ptr<SimGateState>> holding;
    bool matched = false;
    for (const auto& gate : gates_) {
        if (!gate->match.Matches(entry.call))
            continue;
        matched = true;
        ++gate->entered;
        if (gate->hold && !gate->released)
            holding.push_back(gate);
    }
    if (matched)
        changed_.notify_all();
    if (holding.empty())
        return true;
    DeviceRec* device = FindDevice(entry.call.device);
    AttachmentRec* attachment = device == nullptr ? nullptr : device->current;
    bool ended = changed_.wait_until(lock, After(watchdogMs_), [&] {
        if (attachment != nullptr && !attachment->attached)
            return true;
        return std::all_of(holding.begin(), holding.end(),
                           [](const auto& gate) { return gate->released; });
    });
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
    if (device < 1 || device > static_cast<int>(devices_.size()))
        return nullptr;
    return devices_[static_cast<size_t>(device) - 1].get();
}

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
    entry.call.device = record->device;
    if (!record->context->alive) {
        ViolationLocked(entry, "a device pointer of an exited context");
        return nullptr;
    }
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
        if (fault->skip > 0) {
            --fault->skip;
            ++fault;
            continue;
        }
        if (taken) {
            ++fault;
            continue;
        }
        taken = *fault;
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
    return std::any_of(context.registrations.begin(), context.registrations.end(),
                       [](const Registration& registration) { return !registration.removed; });
}

void SimUsbBus::QueueEvent(ContextRec& context, libusb_hotplug_event type, PointerRec& pointer,
                           int onlyRegistration)
{
    context.events.push_back(Event{type, &pointer, onlyRegistration});
    ++pointer.refs;
    ++pointer.eventRefs;
}

void SimUsbBus::DropReference(PointerRec& pointer)
{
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
        if (!context->alive)
            continue;
        auto pointer = std::make_unique<PointerRec>();
        pointer->device = device.id;
        pointer->attachment = record;
        pointer->context = context.get();
        pointer->refs = 1;
        pointer->contextRef = true;
        record->pointers.push_back(pointer.get());
        pointerIndex_[&pointer->token] = pointer.get();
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
        if (HasRegistrations(*pointer->context))
            QueueEvent(*pointer->context, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, *pointer, -1);
        if (pointer->contextRef) {
            pointer->contextRef = false;
            DropReference(*pointer);
        }
    }
    changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Contexts, listing and descriptors

int SimUsbBus::Init(libusb_context** context)
{
    Entry entry = Enter(MakeCall(SimCallKind::Init));
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        if (context == nullptr) {
            ViolationLocked(entry, "libusb_init without a context (the default context)");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else {
            auto record = std::make_unique<ContextRec>();
            ContextRec* created = record.get();
            contexts_.push_back(std::move(record));
            contextIndex_[&created->token] = created;
            for (const auto& device : devices_) {
                AttachmentRec* attachment = device->current;
                if (attachment == nullptr || !attachment->attached)
                    continue;
                auto pointer = std::make_unique<PointerRec>();
                pointer->device = device->id;
                pointer->attachment = attachment;
                pointer->context = created;
                pointer->refs = 1;
                pointer->contextRef = true;
                attachment->pointers.push_back(pointer.get());
                pointerIndex_[&pointer->token] = pointer.get();
                pointers_.push_back(std::move(pointer));
            }
            *context = reinterpret_cast<libusb_context*>(&created->token);
            entry.call.context = *context;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

void SimUsbBus::Exit(libusb_context* context)
{
    SimCall call = MakeCall(SimCallKind::Exit);
    call.context = context;
    Entry entry = Enter(call);
    {
        Lock lock(mutex_);
        if (ContextRec* record = CheckContext(entry, context)) {
            bool openHandle = std::any_of(handles_.begin(), handles_.end(), [&](const auto& h) {
                return h->open && h->pointer->context == record;
            });
            if (openHandle)
                ViolationLocked(entry, "libusb_exit with a handle still open");
            for (const Event& event : record->events) {
                --event.pointer->eventRefs;
                DropReference(*event.pointer);
            }
            record->events.clear();
            record->registrations.clear();
            for (const auto& pointer : pointers_) {
                if (pointer->context == record && pointer->contextRef) {
                    pointer->contextRef = false;
                    DropReference(*pointer);
                }
            }
            record->alive = false;
            changed_.notify_all();
        }
    }
    Leave(entry, 0);
}

int SimUsbBus::SetOption(libusb_context* context, libusb_option option, int value)
{
    SimCall call = MakeCall(SimCallKind::SetOption);
    call.context = context;
    call.value = value;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        ContextRec* record = CheckContext(entry, context);
        if (record == nullptr)
            result = LIBUSB_ERROR_INVALID_PARAM;
        else if (option == LIBUSB_OPTION_LOG_LEVEL)
            record->logLevel = value;
    }
    return static_cast<int>(Leave(entry, result));
}

const libusb_version* SimUsbBus::GetVersion()
{
    static const libusb_version version{1, 0, 26, 11724, "", "simulated bus"};
    Entry entry = Enter(MakeCall(SimCallKind::GetVersion));
    Leave(entry, 0);
    return &version;
}

ssize_t SimUsbBus::GetDeviceList(libusb_context* context, libusb_device*** list)
{
    SimCall call = MakeCall(SimCallKind::GetDeviceList);
    call.context = context;
    Entry entry = Enter(call);
    ssize_t result;
    {
        Lock lock(mutex_);
        ContextRec* record = CheckContext(entry, context);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (list == nullptr) {
            ViolationLocked(entry, "libusb_get_device_list without a list pointer");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else {
            std::vector<PointerRec*> listed;
            for (const auto& device : devices_) {
                AttachmentRec* attachment = device->current;
                if (attachment == nullptr || !attachment->attached)
                    continue;
                for (PointerRec* pointer : attachment->pointers)
                    if (pointer->context == record)
                        listed.push_back(pointer);
            }
            auto made = std::make_unique<ListRec>();
            made->count = static_cast<int>(listed.size());
            made->array = std::make_unique<libusb_device*[]>(listed.size() + 1);
            for (size_t i = 0; i < listed.size(); ++i) {
                ++listed[i]->refs;
                made->array[i] = reinterpret_cast<libusb_device*>(&listed[i]->token);
            }
            made->array[listed.size()] = nullptr;
            *list = made->array.get();
            entry.call.pointer = made->array.get();
            listIndex_[made->array.get()] = made.get();
            lists_.push_back(std::move(made));
            result = static_cast<ssize_t>(listed.size());
        }
    }
    return static_cast<ssize_t>(Leave(entry, result));
}

void SimUsbBus::FreeDeviceList(libusb_device** list, int unrefDevices)
{
    SimCall call = MakeCall(SimCallKind::FreeDeviceList);
    call.pointer = list;
    call.value = unrefDevices;
    Entry entry = Enter(call);
    {
        Lock lock(mutex_);
        if (list != nullptr) {
            auto found = listIndex_.find(list);
            if (found == listIndex_.end()) {
                ViolationLocked(entry, "a device list the bus never handed out");
            } else if (found->second->freed) {
                ViolationLocked(entry, "a device list freed twice");
            } else {
                ListRec* record = found->second;
                record->freed = true;
                if (unrefDevices != 0) {
                    for (int i = 0; i < record->count; ++i) {
                        PointerRec* pointer = FindPointer(record->array[static_cast<size_t>(i)]);
                        if (pointer->refs <= 0)
                            ViolationLocked(entry, "a listed device whose count is already 0");
                        else
                            DropReference(*pointer);
                    }
                }
            }
        }
    }
    Leave(entry, 0);
}

int SimUsbBus::GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor)
{
    SimCall call = MakeCall(SimCallKind::GetDeviceDescriptor);
    call.pointer = device;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        PointerRec* record = CheckPointer(entry, device);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (descriptor == nullptr) {
            ViolationLocked(entry, "libusb_get_device_descriptor without a descriptor");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else {
            // Readable while referenced, also after the device has left.
            *descriptor = record->attachment->descriptor;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

// ---------------------------------------------------------------------------------------------
// Handles

int SimUsbBus::Open(libusb_device* device, libusb_device_handle** handle)
{
    SimCall call = MakeCall(SimCallKind::Open);
    call.pointer = device;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        PointerRec* record = CheckPointer(entry, device);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (handle == nullptr) {
            ViolationLocked(entry, "libusb_open without a handle pointer");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else if (!record->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else {
            Token* token = nullptr;
            if (reuseClosedHandles_ && lastClosedHandle_ != nullptr) {
                token = lastClosedHandle_;
                lastClosedHandle_ = nullptr;
            } else {
                handleTokens_.push_back(std::make_unique<Token>());
                token = handleTokens_.back().get();
            }
            auto made = std::make_unique<HandleRec>();
            made->token = token;
            made->pointer = record;
            const std::set<int>& configurations = record->attachment->layout.configurations;
            made->configuration = configurations.empty() ? 0 : *configurations.begin();
            handleIndex_[token] = made.get();
            handles_.push_back(std::move(made));
            ++record->refs;
            ++record->handleRefs;
            *handle = reinterpret_cast<libusb_device_handle*>(token);
            entry.call.handle = token;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

void SimUsbBus::Close(libusb_device_handle* handle)
{
    SimCall call = MakeCall(SimCallKind::Close);
    call.handle = handle;
    Entry entry = Enter(call);
    {
        Lock lock(mutex_);
        if (handle != nullptr) {
            HandleRec* record = FindHandle(handle);
            if (record == nullptr) {
                ViolationLocked(entry, "Close of a handle the bus never handed out");
            } else if (!record->open) {
                ViolationLocked(entry, "Close of a closed handle");
            } else if (record->transfers > 0) {
                ViolationLocked(entry, "Close during a transfer on the handle");
            } else {
                record->open = false;
                record->claimed.clear();
                --record->pointer->handleRefs;
                DropReference(*record->pointer);
                lastClosedHandle_ = record->token;
            }
        }
    }
    Leave(entry, 0);
}

int SimUsbBus::ResetDevice(libusb_device_handle* handle)
{
    SimCall call = MakeCall(SimCallKind::ResetDevice);
    call.handle = handle;
    Entry entry = Enter(call);
    std::shared_ptr<ISimUsbPersonality> personality;
    SimHandleState state;
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        HandleRec* record = CheckHandle(entry, handle);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!record->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else {
            personality = FindDevice(record->pointer->device)->personality;
            state = StateOf(*record);
        }
    }
    if (personality)
        result = personality->Reset(state);
    return static_cast<int>(Leave(entry, result));
}

libusb_device* SimUsbBus::RefDevice(libusb_device* device)
{
    SimCall call = MakeCall(SimCallKind::RefDevice);
    call.pointer = device;
    Entry entry = Enter(call);
    libusb_device* result = nullptr;
    {
        Lock lock(mutex_);
        if (PointerRec* record = CheckPointer(entry, device)) {
            ++record->refs;
            result = device;
        }
    }
    Leave(entry, result == nullptr ? LIBUSB_ERROR_INVALID_PARAM : 0);
    return result;
}

void SimUsbBus::UnrefDevice(libusb_device* device)
{
    SimCall call = MakeCall(SimCallKind::UnrefDevice);
    call.pointer = device;
    Entry entry = Enter(call);
    {
        Lock lock(mutex_);
        if (PointerRec* record = CheckPointer(entry, device))
            DropReference(*record);
    }
    Leave(entry, 0);
}

int SimUsbBus::SetConfiguration(libusb_device_handle* handle, int configuration)
{
    SimCall call = MakeCall(SimCallKind::SetConfiguration);
    call.handle = handle;
    call.value = configuration;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        HandleRec* record = CheckHandle(entry, handle);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!record->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else if (configuration != -1 &&
                   record->pointer->attachment->layout.configurations.count(configuration) == 0) {
            result = LIBUSB_ERROR_NOT_FOUND;
        } else if (!record->claimed.empty()) {
            result = LIBUSB_ERROR_BUSY;
        } else {
            record->configuration = configuration == -1 ? 0 : configuration;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

int SimUsbBus::ClaimInterface(libusb_device_handle* handle, int interfaceNumber)
{
    SimCall call = MakeCall(SimCallKind::ClaimInterface);
    call.handle = handle;
    call.index = interfaceNumber;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        HandleRec* record = CheckHandle(entry, handle);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!record->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else if (record->pointer->attachment->layout.interfaces.count(interfaceNumber) == 0) {
            result = LIBUSB_ERROR_NOT_FOUND;
        } else {
            bool elsewhere = std::any_of(handles_.begin(), handles_.end(), [&](const auto& h) {
                return h.get() != record && h->open &&
                       h->pointer->attachment == record->pointer->attachment &&
                       h->claimed.count(interfaceNumber) != 0;
            });
            if (elsewhere)
                result = LIBUSB_ERROR_BUSY;
            else
                record->claimed.emplace(interfaceNumber, 0);
        }
    }
    return static_cast<int>(Leave(entry, result));
}

int SimUsbBus::ReleaseInterface(libusb_device_handle* handle, int interfaceNumber)
{
    SimCall call = MakeCall(SimCallKind::ReleaseInterface);
    call.handle = handle;
    call.index = interfaceNumber;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        HandleRec* record = CheckHandle(entry, handle);
        if (record == nullptr)
            result = LIBUSB_ERROR_INVALID_PARAM;
        else if (!record->pointer->attachment->attached)
            result = LIBUSB_ERROR_NO_DEVICE;
        else if (auto fault = TakeFault(entry.call))
            result = fault->code;
        else if (record->claimed.erase(interfaceNumber) == 0)
            result = LIBUSB_ERROR_NOT_FOUND;
    }
    return static_cast<int>(Leave(entry, result));
}

int SimUsbBus::SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber,
                                      int alternateSetting)
{
    SimCall call = MakeCall(SimCallKind::SetInterfaceAltSetting);
    call.handle = handle;
    call.index = interfaceNumber;
    call.value = alternateSetting;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        HandleRec* record = CheckHandle(entry, handle);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!record->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else if (record->claimed.count(interfaceNumber) == 0) {
            result = LIBUSB_ERROR_NOT_FOUND;
        } else {
            const auto& interfaces = record->pointer->attachment->layout.interfaces;
            auto found = interfaces.find(interfaceNumber);
            if (found == interfaces.end() || found->second.count(alternateSetting) == 0)
                result = LIBUSB_ERROR_NOT_FOUND;
            else
                record->claimed[interfaceNumber] = alternateSetting;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

// ---------------------------------------------------------------------------------------------
// Synchronous transfers

int SimUsbBus::ControlTransfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                               uint16_t value, uint16_t index, unsigned char* data,
                               uint16_t length, unsigned int timeout)
{
    SimCall call = MakeCall(SimCallKind::ControlTransfer);
    call.handle = handle;
    call.requestType = requestType;
    call.request = request;
    call.value = value;
    call.index = index;
    call.length = length;
    call.timeout = timeout;
    Entry entry = Enter(call);

    std::shared_ptr<ISimUsbPersonality> personality;
    std::optional<SimFault> fault;
    SimControlRequest control;
    DeviceRec* device = nullptr;
    AttachmentRec* attachment = nullptr;
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        HandleRec* record = CheckHandle(entry, handle);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!record->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (length > ControlDataLimit) {
            result = LIBUSB_ERROR_INVALID_PARAM;   // usbfs refuses more than a page of data
        } else if (data == nullptr && length > 0) {
            ViolationLocked(entry, "a control transfer with a length but no data");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else {
            fault = TakeFault(entry.call);
            device = FindDevice(record->pointer->device);
            attachment = record->pointer->attachment;
            personality = device->personality;
            control.device = device->id;
            control.handle = StateOf(*record);
            control.requestType = requestType;
            control.request = request;
            control.value = value;
            control.index = index;
            control.data = data;
            control.length = length;
            control.timeout = timeout;
        }
    }
    if (personality) {
        if (fault && fault->moved < 0) {
            result = fault->code;
            if (fault->waitForTimeout) {
                Lock lock(mutex_);
                bool left = changed_.wait_until(
                    lock, After(timeout == 0 ? watchdogMs_ : static_cast<int>(timeout)),
                    [&] { return !attachment->attached; });
                if (left)
                    result = LIBUSB_ERROR_NO_DEVICE;
            }
            if (fault->unplug) {
                Unplug(device->id);
                result = LIBUSB_ERROR_NO_DEVICE;
            }
        } else {
            if (fault)
                control.length = static_cast<uint16_t>(std::min<int>(length, fault->moved));
            result = personality->Control(control);
            if (fault && fault->unplug) {
                Unplug(device->id);
                result = LIBUSB_ERROR_NO_DEVICE;
            } else if (fault && result >= 0 && fault->code != LIBUSB_SUCCESS) {
                result = fault->code;
            }
        }
    }
    return static_cast<int>(Leave(entry, result, result > 0 ? result : 0));
}

int SimUsbBus::BulkTransfer(libusb_device_handle* handle, unsigned char endpoint,
                            unsigned char* data, int length, int* transferred,
                            unsigned int timeout)
{
    SimCall call = MakeCall(SimCallKind::BulkTransfer);
    call.handle = handle;
    call.endpoint = endpoint;
    call.length = length;
    call.timeout = timeout;
    Entry entry = Enter(call);
    int moved = 0;
    int result = LIBUSB_SUCCESS;
    HandleRec* record = nullptr;
    {
        Lock lock(mutex_);
        if (transferred == nullptr) {
            ViolationLocked(entry, "libusb_bulk_transfer without a byte count");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if ((record = CheckHandle(entry, handle)) == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!record->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
            record = nullptr;
        } else if (length < 0 || (data == nullptr && length > 0)) {
            ViolationLocked(entry, "a bulk transfer with a bad buffer or length");
            result = LIBUSB_ERROR_INVALID_PARAM;
            record = nullptr;
        } else if (bulkTransferCap_ > 0 && length > bulkTransferCap_) {
            result = LIBUSB_ERROR_NO_MEM;   // usbfs refuses it before anything moves
            record = nullptr;
        }
    }
    if (record != nullptr)
        result = RunBulk(entry, record, data, length, timeout, &moved);
    if (transferred != nullptr)
        *transferred = moved;
    return static_cast<int>(Leave(entry, result, moved));
}

int SimUsbBus::RunBulk(Entry& entry, HandleRec* handle, unsigned char* data, int length,
                       unsigned int timeout, int* transferred)
{
    SimBulkRequest request;
    std::shared_ptr<ISimUsbPersonality> personality;
    std::optional<SimFault> fault;
    DeviceRec* device;
    AttachmentRec* attachment;
    int watchdog;
    {
        Lock lock(mutex_);
        fault = TakeFault(entry.call);
        device = FindDevice(handle->pointer->device);
        attachment = handle->pointer->attachment;
        personality = device->personality;
        watchdog = watchdogMs_;
        request.device = device->id;
        request.handle = StateOf(*handle);
    }
    request.endpoint = static_cast<uint8_t>(entry.call.endpoint);
    request.data = data;
    request.length = length;
    request.timeout = timeout;
    Clock::time_point deadline = After(timeout == 0 ? watchdog : static_cast<int>(timeout));

    if (fault && fault->moved < 0) {
        int code = fault->code;
        if (fault->waitForTimeout) {
            Lock lock(mutex_);
            if (changed_.wait_until(lock, deadline, [&] { return !attachment->attached; }))
                code = LIBUSB_ERROR_NO_DEVICE;
        }
        if (fault->unplug) {
            Unplug(device->id);
            code = LIBUSB_ERROR_NO_DEVICE;
        }
        return code;
    }
    if (fault)
        request.length = std::min(length, fault->moved);

    int code;
    for (;;) {
        uint64_t kicks;
        {
            Lock lock(mutex_);
            if (!attachment->attached) {
                code = LIBUSB_ERROR_NO_DEVICE;
                break;
            }
            kicks = device->kicks;
        }
        SimBulkResult answer = personality->Bulk(request);
        if (!answer.pending) {
            code = answer.code;
            break;
        }
        Lock lock(mutex_);
        bool woken = changed_.wait_until(lock, deadline, [&] {
            return device->kicks != kicks || !attachment->attached;
        });
        if (!attachment->attached) {
            code = LIBUSB_ERROR_NO_DEVICE;
            break;
        }
        if (!woken) {
            if (timeout == 0)
                ViolationLocked(entry, "a transfer without a time limit ran into the watchdog");
            code = LIBUSB_ERROR_TIMEOUT;
            break;
        }
    }
    *transferred = request.transferred;
    if (fault) {
        if (fault->unplug) {
            Unplug(device->id);
            code = LIBUSB_ERROR_NO_DEVICE;
        } else if (code == LIBUSB_SUCCESS) {
            code = fault->code;
        }
    }
    return code;
}

// ---------------------------------------------------------------------------------------------
// Asynchronous transfers

libusb_transfer* SimUsbBus::AllocTransfer(int isoPackets)
{
    Entry entry = Enter(MakeCall(SimCallKind::AllocTransfer));
    libusb_transfer* transfer = nullptr;
    if (isoPackets >= 0) {
        size_t size = sizeof(libusb_transfer) +
                      sizeof(libusb_iso_packet_descriptor) * static_cast<size_t>(isoPackets);
        transfer = static_cast<libusb_transfer*>(std::calloc(1, size));
        transfer->num_iso_packets = isoPackets;
        Lock lock(mutex_);
        auto record = std::make_unique<TransferRec>();
        record->transfer = transfer;
        transfers_[transfer] = std::move(record);
        entry.call.pointer = transfer;
    }
    Leave(entry, transfer == nullptr ? LIBUSB_ERROR_INVALID_PARAM : 0);
    return transfer;
}

int SimUsbBus::SubmitTransfer(libusb_transfer* transfer)
{
    SimCall call = MakeCall(SimCallKind::SubmitTransfer);
    call.pointer = transfer;
    if (transfer != nullptr) {
        call.handle = transfer->dev_handle;
        call.endpoint = transfer->endpoint;
        call.length = transfer->length;
    }
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        auto found = transfers_.find(transfer);
        HandleRec* handle = nullptr;
        if (found == transfers_.end()) {
            ViolationLocked(entry, "a transfer the bus never allocated");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (found->second->submitted) {
            result = LIBUSB_ERROR_BUSY;
        } else if ((handle = CheckHandle(entry, transfer->dev_handle)) == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!handle->pointer->attachment->attached) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK &&
                   transfer->type != LIBUSB_TRANSFER_TYPE_INTERRUPT) {
            result = LIBUSB_ERROR_NOT_SUPPORTED;
        } else {
            found->second->submitted = true;
            found->second->cancelled = false;
            found->second->context = handle->pointer->context;
            changed_.notify_all();
        }
    }
    return static_cast<int>(Leave(entry, result));
}

int SimUsbBus::CancelTransfer(libusb_transfer* transfer)
{
    SimCall call = MakeCall(SimCallKind::CancelTransfer);
    call.pointer = transfer;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        auto found = transfers_.find(transfer);
        if (found == transfers_.end()) {
            ViolationLocked(entry, "a transfer the bus never allocated");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (!found->second->submitted) {
            result = LIBUSB_ERROR_NOT_FOUND;
        } else {
            found->second->cancelled = true;
            changed_.notify_all();
        }
    }
    return static_cast<int>(Leave(entry, result));
}

void SimUsbBus::FreeTransfer(libusb_transfer* transfer)
{
    SimCall call = MakeCall(SimCallKind::FreeTransfer);
    call.pointer = transfer;
    Entry entry = Enter(call);
    {
        Lock lock(mutex_);
        if (transfer != nullptr) {
            auto found = transfers_.find(transfer);
            if (found == transfers_.end()) {
                ViolationLocked(entry, "a transfer the bus never allocated");
            } else if (found->second->submitted) {
                ViolationLocked(entry, "freeing a transfer that is in flight");
            } else {
                if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
                    std::free(transfer->buffer);
                std::free(transfer);
                transfers_.erase(found);
            }
        }
    }
    Leave(entry, 0);
}

bool SimUsbBus::Completable(const ContextRec& context) const
{
    return std::any_of(transfers_.begin(), transfers_.end(), [&](const auto& entry) {
        return entry.second->submitted && entry.second->context == &context;
    });
}

void SimUsbBus::CompleteTransfer(libusb_transfer* transfer, bool cancelled)
{
    std::shared_ptr<ISimUsbPersonality> personality;
    SimBulkRequest request;
    libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
    {
        Lock lock(mutex_);
        HandleRec* handle = FindHandle(transfer->dev_handle);
        if (cancelled) {
            status = LIBUSB_TRANSFER_CANCELLED;
        } else if (handle == nullptr || !handle->open) {
            status = LIBUSB_TRANSFER_ERROR;
        } else if (!handle->pointer->attachment->attached) {
            status = LIBUSB_TRANSFER_NO_DEVICE;
        } else {
            personality = FindDevice(handle->pointer->device)->personality;
            request.device = handle->pointer->device;
            request.handle = StateOf(*handle);
        }
    }
    transfer->actual_length = 0;
    if (personality) {
        request.endpoint = transfer->endpoint;
        request.data = transfer->buffer;
        request.length = transfer->length;
        request.timeout = transfer->timeout;
        SimBulkResult answer = personality->Bulk(request);
        // Nothing blocks inside event handling: a transfer with nothing to move times out.
        status = answer.pending ? LIBUSB_TRANSFER_TIMED_OUT : StatusOf(answer.code);
        transfer->actual_length = request.transferred;
    }
    transfer->status = status;
    if (transfer->callback != nullptr)
        transfer->callback(transfer);
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0)
        FreeTransfer(transfer);
}

// ---------------------------------------------------------------------------------------------
// Hot-plug and event handling

int SimUsbBus::HotplugRegister(libusb_context* context, int events, int flags, int vendorID,
                               int productID, int deviceClass,
                               libusb_hotplug_callback_fn callback, void* userData,
                               libusb_hotplug_callback_handle* callbackHandle)
{
    SimCall call = MakeCall(SimCallKind::HotplugRegister);
    call.context = context;
    call.value = events;
    Entry entry = Enter(call);
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        ContextRec* record = CheckContext(entry, context);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (callback == nullptr || events == 0) {
            ViolationLocked(entry, "a hot-plug registration without a callback or events");
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (auto fault = TakeFault(entry.call)) {
            result = fault->code;
        } else {
            Registration registration;
            registration.handle = nextHotplugHandle_++;
            registration.events = events;
            registration.flags = flags;
            registration.vendorID = vendorID;
            registration.productID = productID;
            registration.deviceClass = deviceClass;
            registration.callback = callback;
            registration.userData = userData;
            record->registrations.push_back(registration);
            if ((flags & LIBUSB_HOTPLUG_ENUMERATE) != 0) {
                for (const auto& device : devices_) {
                    AttachmentRec* attachment = device->current;
                    if (attachment == nullptr || !attachment->attached)
                        continue;
                    for (PointerRec* pointer : attachment->pointers)
                        if (pointer->context == record)
                            QueueEvent(*record, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, *pointer,
                                       registration.handle);
                }
                changed_.notify_all();
            }
            if (callbackHandle != nullptr)
                *callbackHandle = registration.handle;
            entry.call.value = registration.handle;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

void SimUsbBus::HotplugDeregister(libusb_context* context,
                                  libusb_hotplug_callback_handle callbackHandle)
{
    SimCall call = MakeCall(SimCallKind::HotplugDeregister);
    call.context = context;
    call.value = callbackHandle;
    Entry entry = Enter(call);
    {
        Lock lock(mutex_);
        if (ContextRec* record = CheckContext(entry, context)) {
            for (Registration& registration : record->registrations) {
                if (registration.handle == callbackHandle && !registration.removed) {
                    registration.removed = true;
                    // As libusb's event flag: wakes a pump that waits, or the next one.
                    record->wake = true;
                    changed_.notify_all();
                }
            }
        }
    }
    Leave(entry, 0);
}

int SimUsbBus::HandleEventsCompleted(libusb_context* context, int* completed)
{
    SimCall call = MakeCall(SimCallKind::HandleEvents);
    call.context = context;
    Entry entry = Enter(call);
    std::deque<Event> events;
    std::vector<std::pair<libusb_transfer*, bool>> finished;
    int result = LIBUSB_SUCCESS;
    {
        Lock lock(mutex_);
        ContextRec* record = CheckContext(entry, context);
        if (record == nullptr) {
            result = LIBUSB_ERROR_INVALID_PARAM;
        } else if (completed == nullptr || *completed == 0) {
            changed_.wait_until(lock, After(eventWaitLimitMs_), [&] {
                return !record->alive || !record->events.empty() || record->wake ||
                       Completable(*record);
            });
            if (record->alive) {
                events.swap(record->events);
                record->wake = false;
                for (auto& [address, transfer] : transfers_) {
                    if (transfer->submitted && transfer->context == record) {
                        transfer->submitted = false;
                        finished.emplace_back(transfer->transfer, transfer->cancelled);
                    }
                }
            }
        }
    }
    for (const Event& event : events)
        DeliverEvent(context, event);
    for (const auto& [transfer, cancelled] : finished)
        CompleteTransfer(transfer, cancelled);
    return static_cast<int>(Leave(entry, result));
}

void SimUsbBus::DeliverEvent(libusb_context* context, const Event& event)
{
    std::vector<int> targets;
    libusb_device_descriptor descriptor;
    {
        Lock lock(mutex_);
        ContextRec* record = FindContext(context);
        descriptor = event.pointer->attachment->descriptor;
        for (const Registration& registration : record->registrations) {
            bool wanted = !registration.removed && (registration.events & event.type) != 0 &&
                          (event.onlyRegistration < 0 ||
                           event.onlyRegistration == registration.handle) &&
                          MatchesID(registration.vendorID, descriptor.idVendor) &&
                          MatchesID(registration.productID, descriptor.idProduct) &&
                          MatchesID(registration.deviceClass, descriptor.bDeviceClass);
            if (wanted)
                targets.push_back(registration.handle);
        }
    }
    libusb_device* device = reinterpret_cast<libusb_device*>(&event.pointer->token);
    for (int target : targets) {
        libusb_hotplug_callback_fn callback = nullptr;
        void* userData = nullptr;
        {
            Lock lock(mutex_);
            ContextRec* record = FindContext(context);
            for (const Registration& registration : record->registrations) {
                if (registration.handle == target && !registration.removed) {
                    callback = registration.callback;
                    userData = registration.userData;
                }
            }
        }
        if (callback == nullptr)
            continue;   // deregistered by an earlier callback
        // Valid during the call: the queued event holds a reference.
        if (callback(context, device, event.type, userData) == 1) {
            Lock lock(mutex_);
            for (Registration& registration : FindContext(context)->registrations)
                if (registration.handle == target)
                    registration.removed = true;
        }
    }
    Lock lock(mutex_);
    --event.pointer->eventRefs;
    DropReference(*event.pointer);
}

} // namespace VexaSim
