/*
 * Runs the serving thread and carries URBs from their endpoint queue to the reap. PumpLoop runs
 * waiting jobs first and otherwise lets Serve ask the personality about the oldest servable URB,
 * with state_->mutex released during that call. CompleteLocked then puts the finished URB on its
 * file's done list, from which TakeReapedLocked hands it to a reap; discards and unplugs come in
 * through EndLocked. The functions named Locked need the mutex held. Blocking reaps are answered
 * in FlushDeliveries, which takes the mutex itself and calls umockdev without it.
 */
#include "sim/usbfs/SimUsbfsBus.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/usbfs/SimUsbfsInternal.h"

// Serving URBs: one thread asks the personalities, in submission order per endpoint, and moves
// what they finish to the reap queue of the file that submitted it.
namespace VexaSim {

using namespace UsbfsDetail;

namespace {

// usbfs's URB status for a personality's libusb code.
int UrbStatus(int code)
{
    // A time-out does not get this far, because Serve holds such an URB back. Codes without a case
    // become EPROTO.
    switch (code) {
        case LIBUSB_SUCCESS:
            return 0;
        case LIBUSB_ERROR_PIPE:
            return -EPIPE;
        case LIBUSB_ERROR_NO_DEVICE:
            return -ENODEV;
        case LIBUSB_ERROR_OVERFLOW:
            return -EOVERFLOW;
        default:
            return -EPROTO;
    }
}

// The errno of a synchronous request for a personality's libusb code.
int RequestErrno(int code)
{
    // These are positive, as umockdev takes the errno itself beside a result of -1. A time-out has
    // a value here because a synchronous request has to be answered, while an URB can wait for its
    // discard.
    switch (code) {
        case LIBUSB_ERROR_PIPE:
            return EPIPE;
        case LIBUSB_ERROR_NO_DEVICE:
            return ENODEV;
        case LIBUSB_ERROR_TIMEOUT:
            return ETIMEDOUT;
        case LIBUSB_ERROR_OVERFLOW:
            return EOVERFLOW;
        default:
            return EPROTO;
    }
}

// Setup fields are low byte first whatever the host: 0x34 followed by 0x12 is 0x1234. The data
// pointer is left to the caller.
void FillControl(SimControlRequest& request, const unsigned char* setup)
{
    request.requestType = setup[0];
    request.request = setup[1];
    request.value = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    request.index = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
    request.length = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
}

}   // namespace

void SimUsbfsBus::PumpLoop()
{
    Lock lock(state_->mutex);
    while (!state_->stopping) {
        if (!state_->jobs.empty()) {
            // The job is moved out of the queue, so other threads can add more while it runs
            // without the lock.
            Job job = std::move(state_->jobs.front());
            state_->jobs.pop_front();
            lock.unlock();
            RunJob(job);
            // Drops the job's references before the lock is taken again. If one is the last to a
            // client object, its closing notice runs Vanish, which locks the same mutex.
            job = Job();
            lock.lock();
            continue;
        }
        if (Urb* urb = NextServable()) {
            Serve(lock, *urb);
            if (!state_->deliveries.empty()) {
                lock.unlock();
                FlushDeliveries();
                lock.lock();
            }
            continue;
        }
        // No condition is passed: any wake-up, even a spurious one, goes round the loop and looks
        // again.
        state_->work.wait(lock);
    }
}

// Only the head of each queue can be chosen, which keeps the order within an endpoint, and the
// lowest id wins among the heads. If 7 is held with 8 behind it, and 9 and 12 head other queues, 9
// is served and 8 waits until 7 is ended.
SimUsbfsBus::Urb* SimUsbfsBus::NextServable()
{
    Urb* next = nullptr;
    for (auto& [id, device] : state_->devices) {
        if (!device->attached)
            continue;
        for (auto& [endpoint, queue] : device->queues) {
            if (queue.empty())
                continue;
            Urb& head = *state_->urbs.at(queue.front());
            if (head.stage != Urb::Stage::Queued || head.busy)
                continue;
            // A pending URB is asked again only after its device kicked the bus.
            if (head.asked && head.askedAtKick == device->kicks)
                continue;
            if (next == nullptr || head.id < next->id)
                next = &head;
        }
    }
    return next;
}

void SimUsbfsBus::Serve(Lock& lock, Urb& urb)
{
    Device& device = *FindDevice(urb.device);
    auto owner = state_->clientsById.find(urb.client);
    SimHandleState handle;
    if (owner != state_->clientsById.end())
        handle = HandleOf(*owner->second, device);
    // A reference of its own keeps the personality alive while the lock is released.
    std::shared_ptr<ISimUsbPersonality> personality = device.personality;
    urb.busy = true;
    urb.asked = true;
    // Noted before the lock is released, so a kick during the call is not lost: asked at count 3
    // and kicked to 4 meanwhile, a pending URB is asked again. Without a kick it is left alone,
    // and the thread can sleep.
    urb.askedAtKick = device.kicks;
    const bool control = urb.type == USBDEVFS_URB_TYPE_CONTROL;
    unsigned char* bytes = urb.Bytes();
    // A bulk URB that was pending resumes from the bytes it had already moved.
    int moved = urb.actual;
    bool pending = false;
    int code = LIBUSB_SUCCESS;
    lock.unlock();

    // The URB stays put while it is busy: a discard, an unplug or a closed file only mark it.
    if (control) {
        SimControlRequest request;
        request.device = urb.device;
        request.handle = handle;
        FillControl(request, bytes);
        request.data = request.length > 0 ? bytes + 8 : nullptr;
        int result = personality->Control(request);
        if (result >= 0)
            moved = std::min<int>(result, request.length);
        else
            code = result;
    } else {
        SimBulkRequest request;
        request.device = urb.device;
        request.handle = handle;
        request.endpoint = urb.endpoint;
        request.data = bytes;
        request.length = urb.length;
        request.transferred = moved;
        SimBulkResult answer = personality->Bulk(request);
        // Keeps the count within the buffer: 600 reported for an URB of 512 becomes 512.
        moved = std::clamp(request.transferred, 0, urb.length);
        pending = answer.pending;
        code = answer.code;
    }

    lock.lock();
    urb.busy = false;
    urb.actual = moved;
    // This comes first, because the file has closed and nobody is left to reap the result.
    if (urb.orphaned) {
        DropLocked(urb);
        state_->urbs.erase(urb.id);
        return;
    }
    // A discard or unplug during the call overrides the personality's answer, but the bytes
    // already moved still count in the result.
    if (urb.endStatus != 0) {
        CompleteLocked(urb, urb.endStatus);
        return;
    }
    // The URB stays queued at the head of its endpoint, with its progress saved, until the next
    // kick.
    if (pending) {
        state_->changed.notify_all();
        return;
    }
    if (code == LIBUSB_ERROR_TIMEOUT) {
        // The device will not finish it; libusb's time-out discards it.
        urb.stage = Urb::Stage::Held;
        state_->changed.notify_all();
        return;
    }
    int status = UrbStatus(code);
    // The setup packet is not part of the data: a control URB of 72 bytes wants 64. If 18 arrive
    // on an IN transfer that forbids short reads, the status is EREMOTEIO. For a bulk URB that
    // counts as a failure and cancels the URBs continuing the transfer.
    const int wanted = control ? urb.length - 8 : urb.length;
    const bool in =
        control ? (bytes[0] & LIBUSB_ENDPOINT_IN) != 0 : (urb.endpoint & LIBUSB_ENDPOINT_IN) != 0;
    if (status == 0 && in && moved < wanted && (urb.flags & USBDEVFS_URB_SHORT_NOT_OK) != 0)
        status = -EREMOTEIO;
    CompleteLocked(urb, status);
}

void SimUsbfsBus::RunJob(Job& job)
{
    std::shared_ptr<ISimUsbPersonality> personality;
    bool connected;
    std::string sysPath;
    uint64_t arrival = 0;
    {
        // What the job needs is copied in one lock hold, as the personality and umockdev are
        // called without the mutex.
        std::lock_guard<std::mutex> hold(state_->mutex);
        Device* device = FindDevice(job.device);
        connected = device != nullptr && device->attached;
        if (device != nullptr) {
            personality = device->personality;
            sysPath = device->sysPath;
            arrival = device->arrival;
        }
    }
    switch (job.kind) {
        case Job::Kind::Control: {
            if (!connected) {
                umockdev_ioctl_client_complete(job.client.get(), -1, ENODEV);
                return;
            }
            usbdevfs_ctrltransfer transfer;
            std::memcpy(&transfer, job.transfer.get()->data, sizeof transfer);
            SimControlRequest request;
            request.device = job.device;
            request.handle = job.handle;
            request.requestType = transfer.bRequestType;
            request.request = transfer.bRequest;
            request.value = transfer.wValue;
            request.index = transfer.wIndex;
            request.length = transfer.wLength;
            request.timeout = transfer.timeout;
            request.data = job.data ? job.data.get()->data : nullptr;
            int result = personality->Control(request);
            if (result >= 0)
                umockdev_ioctl_client_complete(job.client.get(),
                                               std::min<int>(result, request.length), 0);
            else
                umockdev_ioctl_client_complete(job.client.get(), -1, RequestErrno(result));
            return;
        }
        case Job::Kind::Reset: {
            if (!connected) {
                umockdev_ioctl_client_complete(job.client.get(), -1, ENODEV);
                return;
            }
            int result = personality->Reset(job.handle);
            if (result == LIBUSB_SUCCESS)
                umockdev_ioctl_client_complete(job.client.get(), 0, 0);
            else
                umockdev_ioctl_client_complete(job.client.get(), -1, RequestErrno(result));
            return;
        }
        case Job::Kind::Configuration: {
            // testbedMutex comes first by the lock order. It stays held while the attribute is
            // written, so the device cannot leave or arrive meanwhile, whereas the mutex is needed
            // just for the check.
            std::lock_guard<std::mutex> testbed(state_->testbedMutex);
            {
                std::lock_guard<std::mutex> hold(state_->mutex);
                Device* device = FindDevice(job.device);
                // Waiting for the testbed may have taken a while. If the device left or came back
                // in that time, the value belongs to an earlier arrival and is not written.
                if (device == nullptr || !device->attached || device->arrival != arrival)
                    return;
            }
            // Configuration 2 is written as "2" and a newline; an unconfigured device shows an
            // empty line.
            const std::string value =
                (job.configuration > 0 ? std::to_string(job.configuration) : "") + "\n";
            umockdev_testbed_set_attribute(state_->testbed, sysPath.c_str(), "bConfigurationValue",
                                           value.c_str());
            return;
        }
    }
}

void SimUsbfsBus::CompleteLocked(Urb& urb, int status)
{
    urb.stage = Urb::Stage::Done;
    urb.status = status;
    urb.endStatus = 0;
    Device* device = FindDevice(urb.device);
    uint8_t queueKey = urb.type == USBDEVFS_URB_TYPE_CONTROL ? 0 : urb.endpoint;
    if (device != nullptr) {
        auto& queue = device->queues[queueKey];
        // Removed by id rather than from the front, since a discarded URB can be anywhere in the
        // queue. The next URB may now be the head, hence the wake-up of the serving thread below.
        queue.erase(std::remove(queue.begin(), queue.end(), urb.id), queue.end());
    }
    state_->history.push_back(
        {urb.device, urb.type, urb.endpoint, urb.flags, urb.length, urb.actual, status, true});
    state_->changed.notify_all();
    state_->work.notify_all();

    auto owner = state_->clientsById.find(urb.client);
    if (owner == state_->clientsById.end())
        return;
    Client& client = *owner->second;
    client.done.push_back(urb.id);
    // Moving the request out empties waitingReap, so a second completion before the flush does not
    // queue another answer to the same reap.
    if (client.waitingReap)
        state_->deliveries.push_back(
            {std::move(client.waitingReap), std::move(client.waitingSlot), client.id});

    // A failed bulk URB halts its endpoint: the URBs continuing its transfer are cancelled.
    const bool failed = status < 0 && status != -ENOENT && status != -ECONNRESET;
    if (failed && urb.type == USBDEVFS_URB_TYPE_BULK && device != nullptr) {
        client.disabledEndpoints.insert(urb.endpoint);
        // EndLocked removes ids from the real queue, so the loop walks a copy. If the first of
        // three URBs fails with EPIPE, the two continuing it end with ECONNRESET. That status is
        // not counted as a failure, so the recursion stops there.
        std::deque<uint64_t> queue = device->queues[queueKey];
        for (uint64_t id : queue) {
            Urb& next = *state_->urbs.at(id);
            if (next.client == client.id && (next.flags & USBDEVFS_URB_BULK_CONTINUATION) != 0)
                EndLocked(next, -ECONNRESET);
        }
    }
}

// Completing a busy URB at once would let the client reap it while the personality still uses its
// memory, so only the status is noted and Serve applies it. A finished URB keeps the status it
// has.
void SimUsbfsBus::EndLocked(Urb& urb, int status)
{
    if (urb.stage == Urb::Stage::Done)
        return;
    if (urb.busy)
        urb.endStatus = status;
    else
        CompleteLocked(urb, status);
}

// Needs the mutex held. It only queues the answers to blocking reaps; FlushDeliveries must follow
// once the lock is free.
void SimUsbfsBus::EndDeviceLocked(Device& device)
{
    for (auto& [endpoint, queue] : device.queues) {
        // A copy again, as ending an URB edits the queue. Ending one can also finish later ones in
        // the copy; they stay in urbs until reaped, so the lookup holds and EndLocked skips them.
        std::deque<uint64_t> ids = queue;
        for (uint64_t id : ids)
            EndLocked(*state_->urbs.at(id), -ENODEV);
    }
    // A blocking reap with nothing left to reap learns that the device has gone.
    for (auto& [key, client] : state_->clients)
        if (client->device == device.id && client->waitingReap && client->done.empty())
            state_->deliveries.push_back(
                {std::move(client->waitingReap), std::move(client->waitingSlot), client->id});
}

// Gives back the URB's share of the memory limit, so it must run exactly once for each URB, just
// before or after it leaves urbs. A finished URB is no longer queued, and the removal then finds
// nothing.
void SimUsbfsBus::DropLocked(Urb& urb)
{
    state_->bytesInFlight -= urb.length;
    if (Device* device = FindDevice(urb.device)) {
        auto& queue = device->queues[urb.type == USBDEVFS_URB_TYPE_CONTROL ? 0 : urb.endpoint];
        queue.erase(std::remove(queue.begin(), queue.end(), urb.id), queue.end());
    }
}

SimUsbfsBus::UsbfsData SimUsbfsBus::TakeReapedLocked(Client& client)
{
    if (client.done.empty())
        return {};
    // Takes the oldest completion. Its id is still in urbs, because a finished URB stays there
    // until this point or until its file closes.
    auto found = state_->urbs.find(client.done.front());
    client.done.pop_front();
    std::unique_ptr<Urb> urb = std::move(found->second);
    state_->urbs.erase(found);
    DropLocked(*urb);
    // What the kernel writes back into the client's URB; its buffer follows with it.
    auto* reaped = reinterpret_cast<usbdevfs_urb*>(urb->data.get()->data);
    reaped->status = urb->status;
    reaped->actual_length = urb->actual;
    state_->changed.notify_all();
    return std::move(urb->data);
}

// Must be called without state_->mutex, which it takes to match each reap with a finished URB.
void SimUsbfsBus::FlushDeliveries()
{
    std::vector<Delivery> deliveries;
    std::vector<std::pair<Delivery, UsbfsData>> ready;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        // The swap takes the whole list at once, so two threads flushing together do not answer
        // the same reap twice.
        deliveries.swap(state_->deliveries);
        for (Delivery& delivery : deliveries) {
            auto owner = state_->clientsById.find(delivery.owner);
            UsbfsData urb;
            // A file that has closed, or one with nothing finished, leaves this empty, and the
            // reap is answered with ENODEV.
            if (owner != state_->clientsById.end())
                urb = TakeReapedLocked(*owner->second);
            ready.emplace_back(std::move(delivery), std::move(urb));
        }
    }
    for (auto& [delivery, urb] : ready) {
        if (urb) {
            umockdev_ioctl_data_set_ptr(delivery.slot.get(), 0, urb.get());
            umockdev_ioctl_client_complete(delivery.client.get(), 0, 0);
        } else {
            umockdev_ioctl_client_complete(delivery.client.get(), -1, ENODEV);
        }
    }
}

}   // namespace VexaSim
