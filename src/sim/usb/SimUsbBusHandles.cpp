/*
 * Answers the context, device list, reference and handle calls of libusb from records in memory
 * instead of real hardware. Each call is opened with Enter, does its checks and changes under
 * mutex_, and is closed with Leave. The contexts, devices and handles given to callers are
 * addresses of tokens, which later calls look up to find the record behind them. Init gives a
 * context one pointer record per attached device; lists, handles and explicit references then
 * raise that record's count, and Exit, Close and the unref calls lower it. Misuse is recorded as a
 * violation, next to any error code the call returns.
 */
#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sim/usb/SimUsbBusInternal.h"

namespace VexaSim {

using namespace BusDetail;

// --- Contexts, listing and descriptors ---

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
            // The context value is the address of a token in a heap record, so contexts_ can grow
            // without changing it. contextIndex_ leads from that address back to the record.
            auto record = std::make_unique<ContextRec>();
            ContextRec* created = record.get();
            contexts_.push_back(std::move(record));
            contextIndex_[&created->token] = created;
            // Devices that are already attached get a pointer record for the new context, so its
            // first GetDeviceList finds them. Two contexts and one device make two distinct
            // libusb_device values.
            for (const auto& device : devices_) {
                AttachmentRec* attachment = device->current;
                if (attachment == nullptr || !attachment->attached)
                    continue;
                auto pointer = std::make_unique<PointerRec>();
                pointer->device = device->id;
                pointer->attachment = attachment;
                pointer->context = created;
                // The first reference belongs to the context, not to the caller. contextRef marks
                // it, so that Exit gives it back once and CheckTeardown leaves it out of the leak
                // count.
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

// Gives back what the context holds: first the references of undelivered events, then its own one
// on each pointer record. The record is only marked dead and stays in contexts_, so a pump still
// waiting on it can read alive after waking.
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
            // An open handle is reported but does not stop the exit, and it keeps its own
            // reference.
            if (openHandle)
                ViolationLocked(entry, "libusb_exit with a handle still open");
            for (const Event& event : record->events) {
                // eventRefs counts the part of refs held by queued events. Both go down together,
                // or the sum in CheckTeardown would be off.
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
            // Ends the wait in HandleEventsCompleted, which would otherwise sleep until its time
            // limit.
            changed_.notify_all();
        }
    }
    Leave(entry, 0);
}

// Only the log level is stored; other options return LIBUSB_SUCCESS without effect.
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

// Builds a new list on each call from the pointer records of this context, skipping devices that
// have left. An empty bus gives 0 and a list that must still be freed.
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
            // One slot more than there are devices, for the closing null: two devices give an
            // array of three and a result of 2.
            made->array = std::make_unique<libusb_device*[]>(listed.size() + 1);
            for (size_t i = 0; i < listed.size(); ++i) {
                // Each entry carries a reference of its own, given back by FreeDeviceList with
                // unrefDevices set or by UnrefDevice.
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

// A null list is accepted and does nothing. With unrefDevices 0, the references taken by
// GetDeviceList stay with the caller.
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
                // The record and its array stay in lists_, so no later list can get the same
                // address and a second free is still recognised.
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

// Misuse is checked before TakeFault, so a malformed call never reaches the injected faults.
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

// --- Handles ---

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
            // An injected fault is taken before the attachment is looked at, so here it wins even
            // for a device that has left. The handle calls below test the attachment first.
            result = LIBUSB_ERROR_NO_DEVICE;
        } else {
            // The token's address is the handle value the caller sees. With reuseClosedHandles_
            // set, a new handle can get the value of a closed one, and a stale copy then refers to
            // the new handle.
            Token* token = nullptr;
            if (reuseClosedHandles_ && lastClosedHandle_ != nullptr) {
                token = lastClosedHandle_;
                // There is a single slot, emptied on use so that two open handles never share a
                // token. Closing A and then B makes the next Open return B's value and the one
                // after it a fresh one.
                lastClosedHandle_ = nullptr;
            } else {
                handleTokens_.push_back(std::make_unique<Token>());
                token = handleTokens_.back().get();
            }
            auto made = std::make_unique<HandleRec>();
            made->token = token;
            made->pointer = record;
            const std::set<int>& configurations = record->attachment->layout.configurations;
            // The set is ordered, so a device with configurations 1 and 2 starts in 1; one without
            // any starts in 0.
            made->configuration = configurations.empty() ? 0 : *configurations.begin();
            handleIndex_[token] = made.get();
            handles_.push_back(std::move(made));
            ++record->refs;
            // Keeps apart the references due to open handles, so CheckTeardown reports an open
            // handle once and not also as a leak.
            ++record->handleRefs;
            *handle = reinterpret_cast<libusb_device_handle*>(token);
            entry.call.handle = token;
        }
    }
    return static_cast<int>(Leave(entry, result));
}

// Closing null does nothing. The refused cases leave the record as it was, so a handle with a
// running transfer stays open and has to be closed again later.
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
            // Copied out so that Reset runs without mutex_ held. The shared pointer keeps the
            // personality alive during the call.
            personality = FindDevice(record->pointer->device)->personality;
            state = StateOf(*record);
        }
    }
    // Empty when a check above failed, which leaves that error in result.
    if (personality)
        result = personality->Reset(state);
    return static_cast<int>(Leave(entry, result));
}

// Returns the device it was given, or null if CheckPointer turns it down. Each success needs a
// matching UnrefDevice.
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

// As in libusb, -1 means unconfigured: it skips the lookup in the layout and is stored as 0. Other
// values must be listed there, and the handle may not have any interface claimed.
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
            // The search compares attachments, not pointer records, so handles opened through
            // different contexts compete for the same interface. Closed handles and the calling
            // handle itself do not count.
            bool elsewhere = std::any_of(handles_.begin(), handles_.end(), [&](const auto& h) {
                return h.get() != record && h->open &&
                       h->pointer->attachment == record->pointer->attachment &&
                       h->claimed.count(interfaceNumber) != 0;
            });
            // A fresh claim starts at alternate setting 0. emplace leaves an existing entry alone,
            // so claiming interface 1 again while it is on setting 2 succeeds and keeps the 2.
            if (elsewhere)
                result = LIBUSB_ERROR_BUSY;
            else
                record->claimed.emplace(interfaceNumber, 0);
        }
    }
    return static_cast<int>(Leave(entry, result));
}

// erase is check and change in one: it returns 0 if this handle had no claim. The alternate
// setting goes with the claim, so the next claim starts at 0 again.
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
            // With settings 0 and 1 in the layout, 1 is stored, while 2 gives
            // LIBUSB_ERROR_NOT_FOUND and leaves the old setting.
            if (found == interfaces.end() || found->second.count(alternateSetting) == 0)
                result = LIBUSB_ERROR_NOT_FOUND;
            else
                record->claimed[interfaceNumber] = alternateSetting;
        }
    }
    return static_cast<int>(Leave(entry, result));
}


} // namespace VexaSim
