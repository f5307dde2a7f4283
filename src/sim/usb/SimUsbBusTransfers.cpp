/*
 * Moves data by asking the personality of the device behind a handle, with injected faults taking
 * its place or changing its answer. Synchronous calls check their arguments under mutex_, release
 * it and block in the caller's thread. SubmitTransfer and CancelTransfer only mark an asynchronous
 * transfer; HandleEventsCompleted picks up the marked ones and passes them to CompleteTransfer,
 * which moves the data and runs the callback. transfers_ ties each libusb_transfer to its state
 * from AllocTransfer to FreeTransfer.
 */
#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <utility>

#include "sim/usb/SimUsbBusInternal.h"

namespace VexaSim {

using namespace BusDetail;

// --- Synchronous transfers ---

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
            // What is needed after the lock is released is collected here. A set personality is
            // also the sign that the checks passed.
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
        // A negative moved means the personality is not asked at all and the fault alone decides
        // the result.
        if (fault && fault->moved < 0) {
            result = fault->code;
            if (fault->waitForTimeout) {
                Lock lock(mutex_);
                // Sits out the caller's time limit, or the watchdog's if timeout is 0. The fault's
                // code stands if the time runs out; a device that leaves earlier turns it into
                // LIBUSB_ERROR_NO_DEVICE.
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
            // Limits how much may move: length 64 with moved 16 asks for 16, while length 8 with
            // moved 16 still asks for 8.
            if (fault)
                control.length = static_cast<uint16_t>(std::min<int>(length, fault->moved));
            result = personality->Control(control);
            if (fault && fault->unplug) {
                Unplug(device->id);
                result = LIBUSB_ERROR_NO_DEVICE;
            } else if (fault && result >= 0 && fault->code != LIBUSB_SUCCESS) {
                // Only a successful answer is replaced; an error from the personality is kept.
                result = fault->code;
            }
        }
    }
    // The result is a byte count or a negative error, so 18 is passed on as 18 bytes moved and an
    // error as 0.
    return static_cast<int>(Leave(entry, result, result > 0 ? result : 0));
}

// Checks the call and leaves the transfer itself to RunBulk. record is also the go-ahead: branches
// that fail after CheckHandle found it set it back to null, or RunBulk would run and overwrite
// their error.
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
            // A cap of 0 means no cap. With a cap of 16384, a length of 16384 passes and 16385 is
            // refused.
            result = LIBUSB_ERROR_NO_MEM;   // usbfs refuses it before anything moves
            record = nullptr;
        }
    }
    if (record != nullptr)
        result = RunBulk(entry, record, data, length, timeout, &moved);
    // Written on failure too, so the caller sees 0 or the part that moved before the error.
    if (transferred != nullptr)
        *transferred = moved;
    return static_cast<int>(Leave(entry, result, moved));
}

// Asks the personality and, as long as the answer is pending, waits for a kick and asks again with
// the same request. Must be called without mutex_ held, since it takes the lock itself several
// times.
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
    // Fixed once before the loop, so repeated kicks cannot stretch the time limit.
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
    // With length 512 and moved 64, the personality is asked for 64 bytes, and its success is
    // turned into the fault's code further down.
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
            // Read before asking. A kick that comes between the answer and the wait then differs
            // from this value and ends the wait at once; read afterwards, it would go unnoticed.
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
        // Tested before the time limit, so a device that left is reported as gone even if the
        // deadline has passed too.
        if (!attachment->attached) {
            code = LIBUSB_ERROR_NO_DEVICE;
            break;
        }
        if (!woken) {
            // Running out of a limit the caller set is an ordinary result. With timeout 0 there
            // was no such limit and only the watchdog ended the wait, so a violation is added.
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

// --- Asynchronous transfers ---

libusb_transfer* SimUsbBus::AllocTransfer(int isoPackets)
{
    Entry entry = Enter(MakeCall(SimCallKind::AllocTransfer));
    libusb_transfer* transfer = nullptr;
    if (isoPackets >= 0) {
        // The packet descriptors follow the struct in the same block: 0 packets need just the
        // struct, 8 packets add eight descriptors. calloc zeroes the block, so flags, buffer and
        // callback start out empty.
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

// Moves no data: the transfer is marked and finished later by a pump on the handle's context.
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
            // CompleteTransfer answers through the personality's Bulk, so only bulk and interrupt
            // transfers are taken.
            result = LIBUSB_ERROR_NOT_SUPPORTED;
        } else {
            found->second->submitted = true;
            // The record serves every submission of this transfer, so an old cancel must not carry
            // over. context selects the pump that will finish it.
            found->second->cancelled = false;
            found->second->context = handle->pointer->context;
            changed_.notify_all();
        }
    }
    return static_cast<int>(Leave(entry, result));
}

// The callback still runs, from the pump and with the cancelled status. A transfer the pump has
// already picked up no longer counts as submitted and gives LIBUSB_ERROR_NOT_FOUND.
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

// Null is accepted. A refused transfer is left untouched, so one in flight can be freed once it
// has completed.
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
                // flags and buffer lie inside the transfer, so they have to be read before it is
                // freed.
                if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
                    std::free(transfer->buffer);
                std::free(transfer);
                transfers_.erase(found);
            }
        }
    }
    Leave(entry, 0);
}

// Expects mutex_ to be held, as it is in the wait of HandleEventsCompleted. Cancelled transfers
// count too, since their callbacks are still due.
bool SimUsbBus::Completable(const ContextRec& context) const
{
    return std::any_of(transfers_.begin(), transfers_.end(), [&](const auto& entry) {
        return entry.second->submitted && entry.second->context == &context;
    });
}

// Called by the pump without mutex_ held, after submitted was cleared. A cancel wins over the
// other outcomes, then comes a closed handle, then a device that left; in these cases personality
// stays empty and no data moves.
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
    // Zeroed first, since a transfer that is submitted again still has the count of its last run.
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


} // namespace VexaSim
