/*
 * Keeps the hot-plug registrations of each context and runs the event pump of the simulated bus.
 * Registering and deregistering change records under mutex_, while callbacks run on the thread
 * that calls HandleEventsCompleted. That call takes over the queued events and submitted transfers
 * under the lock, releases it and then delivers them, events first. Because callbacks run without
 * the lock, they can call bus methods that take it. changed_ wakes a waiting pump when there is
 * something new for it.
 */
#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <utility>

#include "sim/usb/SimUsbBusInternal.h"

namespace VexaSim {

using namespace BusDetail;

// --- Hot-plug and event handling ---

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
            // Numbers come from one counter for the whole bus, so registrations of different
            // contexts do not share a handle either.
            registration.handle = nextHotplugHandle_++;
            registration.events = events;
            registration.flags = flags;
            registration.vendorID = vendorID;
            registration.productID = productID;
            registration.deviceClass = deviceClass;
            registration.callback = callback;
            registration.userData = userData;
            record->registrations.push_back(registration);
            // Arrivals for devices already present are queued for this registration's handle, so
            // earlier registrations do not hear of them a second time.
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
            // Replaces the event mask set at the start, so the call record holds the same number
            // that HotplugDeregister puts in value.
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
                    // Marked instead of erased. DeliverEvent skips it from here on, even for an
                    // event it is in the middle of, and a second deregistration finds nothing to
                    // do.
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

// If completed points to a value other than 0, the call returns at once and leaves queued events
// in place. Otherwise it waits up to eventWaitLimitMs_; running out of time with nothing to
// deliver is a success too.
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
            // A submitted transfer ends the wait by itself, because the pump completes it on the
            // spot instead of waiting for data.
            changed_.wait_until(lock, After(eventWaitLimitMs_), [&] {
                return !record->alive || !record->events.empty() || record->wake ||
                       Completable(*record);
            });
            if (record->alive) {
                // Swapping leaves an empty queue behind, so events queued by a callback wait for
                // the next call.
                events.swap(record->events);
                record->wake = false;
                for (auto& [address, transfer] : transfers_) {
                    if (transfer->submitted && transfer->context == record) {
                        // Cleared before the callback runs, so the callback may submit the
                        // transfer again; SubmitTransfer would otherwise answer LIBUSB_ERROR_BUSY.
                        // The cancelled mark is copied because a new submission resets it.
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
    // Only handle numbers are kept, since callbacks run without the lock and may change the
    // registrations in between. A registration added by such a callback does not get the current
    // event.
    std::vector<int> targets;
    libusb_device_descriptor descriptor;
    {
        Lock lock(mutex_);
        ContextRec* record = FindContext(context);
        descriptor = event.pointer->attachment->descriptor;
        for (const Registration& registration : record->registrations) {
            // A mask of arrived and left, 1 | 2, takes a left event because 3 & 2 is not 0. A
            // negative onlyRegistration addresses every registration of the context.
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
            // By libusb's rule, a callback that returns 1 asks to be deregistered.
            Lock lock(mutex_);
            for (Registration& registration : FindContext(context)->registrations)
                if (registration.handle == target)
                    registration.removed = true;
        }
    }
    Lock lock(mutex_);
    // The counterpart of the release in Exit, which covers events that were never delivered.
    --event.pointer->eventRefs;
    DropReference(*event.pointer);
}

} // namespace VexaSim
