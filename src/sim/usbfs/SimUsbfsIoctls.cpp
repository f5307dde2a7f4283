/*
 * Answers the usbdevfs requests that umockdev hands over for an open device file. Ioctl finds the
 * file's Client record, then either computes a result and answers at once, or leaves a job or a
 * parked reap to be answered later from another call. Submitted URBs go into the queue of their
 * endpoint and wake the serving thread; Reap takes them back once they are done. The shared
 * records are guarded by state_->mutex, and claiming, configuring and submitting check the
 * connection in the same lock hold as their change. The closing of a file comes in separately,
 * through a weak reference and a registry of live buses, and ends in Vanish.
 */
#include "sim/usbfs/SimUsbfsBus.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "sim/usbfs/SimUsbfsInternal.h"

// The usbdevfs ioctls of one device file, as the kernel answers them, for the calls that libusb's
// Linux backend makes. Results are 0 (or a count) or a negative errno; the synchronous requests
// that need the personality (USBDEVFS_CONTROL, USBDEVFS_RESET) and blocking reaps complete later.
namespace VexaSim {

using namespace UsbfsDetail;

namespace {

constexpr int PageSize = 4096;   // USBDEVFS_CONTROL moves at most one page

// Splits a result the way a system call reports it: 5 is returned as 5, while -ENODEV becomes a
// return value of -1 with errno ENODEV. It answers the request, so the callers here return right
// after it.
void Finish(UMockdevIoctlClient* client, int result)
{
    if (result >= 0)
        umockdev_ioctl_client_complete(client, result, 0);
    else
        umockdev_ioctl_client_complete(client, -1, -result);
}

// The argument's memory in the client, or none.
Data Resolve(UMockdevIoctlData* parent, size_t offset, size_t length)
{
    // Failure shows as a null result alone, which the callers turn into EFAULT, so the error text
    // is dropped. g_clear_error accepts an error that was not set.
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    g_clear_error(&error);
    // The resolve hands over a reference, so it is adopted; sharing it would add a second one that
    // nobody releases.
    return Data::Adopt(data);
}

// The ioctl's argument is a pointer held in a data block of its own. Reaching what it points to
// therefore means following the pointer at offset 0 of that block.
Data ResolveArgument(UMockdevIoctlClient* client, size_t length)
{
    return Resolve(umockdev_ioctl_client_get_arg(client), 0, length);
}

// An integer argument passed by pointer.
bool ReadUnsigned(UMockdevIoctlClient* client, unsigned& value)
{
    Data data = ResolveArgument(client, sizeof value);
    if (!data)
        return false;
    std::memcpy(&value, data.get()->data, sizeof value);
    return true;
}

}   // namespace

// TRUE tells umockdev that the request has been taken on, even when its answer is still to come
// from the serving thread or from a later request.
int SimUsbfsBus::OnIoctl(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client, void* self)
{
    static_cast<SimUsbfsBus*>(self)->Ioctl(client);
    return TRUE;
}

// umockdev does not report a closed file; it drops its client object then, which a weak
// reference notices. The notice may come after the bus has gone, so it names the bus by a
// number looked up here rather than by a pointer.
namespace {

// Guards the registry and the counter. OnFinalized keeps it while Vanish takes state_->mutex, so
// the order is this mutex first. It follows that the last reference to a client object must not be
// dropped under state_->mutex: the notice would run on the same thread and lock that mutex a
// second time.
std::mutex registryMutex;
std::map<uintptr_t, SimUsbfsBus*> registry;
uintptr_t nextRegistration = 1;

}   // namespace

// Numbers count up and are not handed out again, so a late notice cannot hit a newer bus that
// happens to sit at the address of an old one.
uintptr_t SimUsbfsBus::Register(SimUsbfsBus* bus)
{
    std::lock_guard<std::mutex> hold(registryMutex);
    uintptr_t number = nextRegistration++;
    registry[number] = bus;
    return number;
}

// Waits for a notice in progress, because OnFinalized holds the mutex for the whole of Vanish.
// Once this returns, no notice reaches the bus. It must not be called with state_->mutex held, as
// that would reverse the lock order.
void SimUsbfsBus::Unregister(uintptr_t number)
{
    std::lock_guard<std::mutex> hold(registryMutex);
    registry.erase(number);
}

void SimUsbfsBus::OnConnected(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client,
                              void* self)
{
    auto* bus = static_cast<SimUsbfsBus*>(self);
    {
        // The record is made when the file is opened rather than at its first request, which ties
        // it to the arrival that the node belongs to now.
        std::lock_guard<std::mutex> hold(bus->state_->mutex);
        bus->ClientOf(client);
    }
    // The number itself travels in the pointer argument; there is no memory behind it to keep
    // alive or free.
    g_object_weak_ref(G_OBJECT(client), &SimUsbfsBus::OnFinalized,
                      reinterpret_cast<void*>(bus->state_->registration));
}

// Lookup and call share one hold of the mutex, so the bus cannot unregister between them. The
// client object is already going away here, and Vanish uses its address only as a map key.
void SimUsbfsBus::OnFinalized(void* registration, GObject* client)
{
    std::lock_guard<std::mutex> hold(registryMutex);
    auto found = registry.find(reinterpret_cast<uintptr_t>(registration));
    if (found != registry.end())
        found->second->Vanish(reinterpret_cast<UMockdevIoctlClient*>(client));
}

// Needs state_->mutex held. Returns the file's record, or makes one from the device node it was
// opened on. A node that is not known leaves device at -1 and arrival at 0.
SimUsbfsBus::Client* SimUsbfsBus::ClientOf(UMockdevIoctlClient* client)
{
    auto found = state_->clients.find(client);
    if (found != state_->clients.end())
        return found->second.get();
    auto record = std::make_unique<Client>();
    record->id = state_->nextClient++;
    const char* node = umockdev_ioctl_client_get_devnode(client);
    auto known = state_->nodes.find(node != nullptr ? node : "");
    if (known != state_->nodes.end()) {
        record->device = known->second.first;
        record->arrival = known->second.second;
    }
    // The maps own the record through a unique_ptr, so its address stays the same while other
    // files come and go; clientsById and the callers rely on that.
    Client* made = record.get();
    state_->clientsById[made->id] = made;
    state_->clients[client] = std::move(record);
    return made;
}

// Needs state_->mutex held. Comparing arrivals keeps a file from coming back to life after a
// replug: one opened during arrival 1 stays disconnected when the device is attached again as
// arrival 2.
bool SimUsbfsBus::Connected(const Client& client) const
{
    Device* device = FindDevice(client.device);
    return device != nullptr && device->attached && device->arrival == client.arrival;
}

// Needs state_->mutex held. The claims and settings are copied, so a personality can read them
// after the lock is released. A claimed interface without an entry in alternates counts as being
// at setting 0.
SimHandleState SimUsbfsBus::HandleOf(const Client& client, const Device& device) const
{
    SimHandleState handle;
    handle.handle = &client;
    handle.configuration = device.configuration;
    for (int number : client.claimed) {
        auto alternate = device.alternates.find(number);
        handle.claimed[number] = alternate == device.alternates.end() ? 0 : alternate->second;
    }
    return handle;
}

void SimUsbfsBus::Ioctl(UMockdevIoctlClient* client)
{
    Client* record;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        record = ClientOf(client);
    }
    // The record lives until umockdev drops its client object, which it cannot do while it waits
    // for the answer to one of its requests.
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    // Reaps, control transfers and resets see to their own answer, now or later, and so return
    // without reaching the Finish at the end. A second answer to the same request must not be
    // given.
    switch (request) {
        // Reaps are not stopped by a missing device, since URBs that ended before or through the
        // unplug can still be collected. Reap answers ENODEV once none is left.
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            Reap(client, *record, request == USBDEVFS_REAPURB);
            return;
        case USBDEVFS_CONTROL:
            QueueControl(client, *record);
            return;
        case USBDEVFS_RESET:
            QueueReset(client, *record);
            return;
        default:
            break;
    }

    // A file whose device has left answers ENODEV to everything but reaps. The requests that
    // change state check under the lock that makes the change, the others here.
    bool stateless = request == USBDEVFS_GET_CAPABILITIES || request == USBDEVFS_IOCTL ||
                     request == USBDEVFS_GETDRIVER || request == USBDEVFS_CLEAR_HALT ||
                     request == USBDEVFS_RESETEP;
    // The lock is released again before the switch, so a device that leaves in between no longer
    // changes the answer to these requests.
    if (stateless) {
        std::lock_guard<std::mutex> hold(state_->mutex);
        if (!Connected(*record)) {
            Finish(client, -ENODEV);
            return;
        }
    }
    int result;
    unsigned value = 0;
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES:
            result = Capabilities(client);
            break;
        case USBDEVFS_CLAIMINTERFACE:
            result = ReadUnsigned(client, value) ? Claim(*record, value) : -EFAULT;
            break;
        case USBDEVFS_RELEASEINTERFACE:
            result = ReadUnsigned(client, value) ? Release(*record, value) : -EFAULT;
            break;
        case USBDEVFS_SETINTERFACE:
            result = SetInterface(client, *record);
            break;
        case USBDEVFS_SETCONFIGURATION:
            result = SetConfiguration(client, *record);
            break;
        case USBDEVFS_DISCONNECT_CLAIM:
            result = DisconnectClaim(client, *record);
            break;
        case USBDEVFS_IOCTL:
            result = DriverIoctl(client);
            break;
        case USBDEVFS_GETDRIVER:
            result = -ENODATA;   // no kernel driver is bound to a simulated interface
            break;
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            // The argument is read just to answer EFAULT for a bad pointer. The halt kept in
            // disabledEndpoints is not touched here; Submit lifts it when a new transfer starts.
            result = ReadUnsigned(client, value) ? 0 : -EFAULT;
            break;
        case USBDEVFS_SUBMITURB:
            result = Submit(client, *record);
            break;
        case USBDEVFS_DISCARDURB:
            result = Discard(client, *record);
            // Ending the URB may have turned a parked reap of the same file into a delivery. The
            // serving thread flushes deliveries only after serving an URB, so without this call
            // the reap could go on waiting. Discard has released the mutex by now, which
            // FlushDeliveries needs.
            FlushDeliveries();
            break;
        default:
            result = -ENOTTY;
            break;
    }
    Finish(client, result);
}

int SimUsbfsBus::Capabilities(UMockdevIoctlClient* client)
{
    uint32_t capabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
        USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        // libusb sends a bulk transfer as one URB when scatter-gather is offered, and otherwise
        // cuts it into URBs joined by the continuation flag. This switch thus decides whether
        // libusb uses the continuation handling in Submit and CompleteLocked.
        if (state_->scatterGather)
            capabilities |= USBDEVFS_CAP_BULK_SCATTER_GATHER;
        if (Client* record = ClientOf(client))
            record->capabilities = capabilities;
    }
    Data data = ResolveArgument(client, sizeof capabilities);
    if (!data)
        return -EFAULT;
    // This fills umockdev's copy of the client's memory, which goes back to the client when the
    // request is completed.
    std::memcpy(data.get()->data, &capabilities, sizeof capabilities);
    return 0;
}

// Claiming an interface again from the same file gives 0, which SetInterface relies on; a claim
// held by another file gives EBUSY. While the device is unconfigured it has no interfaces to
// claim, so the answer is ENOENT.
int SimUsbfsBus::Claim(Client& client, unsigned interfaceNumber)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(client))
        return -ENODEV;
    Device& device = *FindDevice(client.device);
    const int number = static_cast<int>(interfaceNumber);
    if (device.configuration == 0 || device.layout.interfaces.count(number) == 0)
        return -ENOENT;
    auto owner = device.owners.find(number);
    if (owner != device.owners.end())
        return owner->second == client.id ? 0 : -EBUSY;
    // The device's owners and the file's claimed set must agree, as Release and Vanish go from the
    // second to the first.
    device.owners[number] = client.id;
    client.claimed.insert(number);
    return 0;
}

int SimUsbfsBus::Release(Client& client, unsigned interfaceNumber)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(client))
        return -ENODEV;
    const int number = static_cast<int>(interfaceNumber);
    // Looking in the file's own set means that it cannot release an interface another file has
    // claimed; it gets EINVAL instead.
    if (client.claimed.erase(number) == 0)
        return -EINVAL;
    FindDevice(client.device)->owners.erase(number);
    return 0;
}

int SimUsbfsBus::SetInterface(UMockdevIoctlClient* client, Client& record)
{
    Data data = ResolveArgument(client, sizeof(usbdevfs_setinterface));
    if (!data)
        return -EFAULT;
    usbdevfs_setinterface setting;
    std::memcpy(&setting, data.get()->data, sizeof setting);
    // The kernel claims an interface that is used before it was claimed.
    if (int claimed = Claim(record, setting.interface); claimed < 0)
        return claimed;
    // Claim released the lock on its return, so the device may have left since and the connection
    // is checked afresh.
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(record))
        return -ENODEV;
    Device& device = *FindDevice(record.device);
    const int number = static_cast<int>(setting.interface);
    const int alternate = static_cast<int>(setting.altsetting);
    // Claim has found the interface in the layout, so the index adds no entry. When the alternate
    // setting is refused, the interface stays claimed.
    if (device.layout.interfaces[number].count(alternate) == 0)
        return -EINVAL;
    // The personality is not called for this; it sees the new setting in the handle state that
    // HandleOf builds for later requests.
    device.alternates[number] = alternate;
    return 0;
}

int SimUsbfsBus::SetConfiguration(UMockdevIoctlClient* client, Client& record)
{
    int value = 0;
    {
        Data data = ResolveArgument(client, sizeof value);
        if (!data)
            return -EFAULT;
        std::memcpy(&value, data.get()->data, sizeof value);
    }
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(record))
        return -ENODEV;
    Device& device = *FindDevice(record.device);
    // usbfs does not touch a device while any of its interfaces is claimed, by anyone.
    if (!device.owners.empty())
        return -EBUSY;
    if (value > 0 && device.layout.configurations.count(value) == 0)
        return -EINVAL;
    // Zero and negative values both mean unconfigured: -1 is stored as 0, and Claim then answers
    // ENOENT for any interface.
    device.configuration = value > 0 ? value : 0;
    for (auto& [number, alternate] : device.alternates)
        alternate = 0;
    // Writing the sysfs attribute needs testbedMutex, which must not be taken inside
    // state_->mutex, so the serving thread does it. The ioctl does not wait for that, and the
    // attribute can lag behind the new configuration for a moment.
    Job job;
    job.kind = Job::Kind::Configuration;
    job.device = device.id;
    job.configuration = device.configuration;
    state_->jobs.push_back(std::move(job));
    state_->work.notify_all();
    return 0;
}

// With no kernel driver to detach, this comes down to a plain claim. The driver name and flags in
// the argument are not looked at.
int SimUsbfsBus::DisconnectClaim(UMockdevIoctlClient* client, Client& record)
{
    Data data = ResolveArgument(client, sizeof(usbdevfs_disconnect_claim));
    if (!data)
        return -EFAULT;
    usbdevfs_disconnect_claim claim;
    std::memcpy(&claim, data.get()->data, sizeof claim);
    return Claim(record, claim.interface);
}

int SimUsbfsBus::DriverIoctl(UMockdevIoctlClient* client)
{
    Data data = ResolveArgument(client, sizeof(usbdevfs_ioctl));
    if (!data)
        return -EFAULT;
    usbdevfs_ioctl command;
    std::memcpy(&command, data.get()->data, sizeof command);
    switch (static_cast<unsigned long>(command.ioctl_code)) {
        case USBDEVFS_DISCONNECT:
            return -ENODATA;   // no kernel driver to detach
        case USBDEVFS_CONNECT:
            // The result of a connect says whether a driver was bound, so 0 means that none was.
            return 0;
        default:
            return -ENOTTY;
    }
}

// What depends on the request alone is checked before the lock, so a malformed URB gets EINVAL or
// EFAULT even after the device has left. The connection, the memory limit and the halt follow
// under the lock. The URB is recorded only when all of them pass, so a refusal leaves nothing to
// undo.
int SimUsbfsBus::Submit(UMockdevIoctlClient* client, Client& record)
{
    Data data = ResolveArgument(client, sizeof(usbdevfs_urb));
    if (!data)
        return -EFAULT;
    usbdevfs_urb submitted;
    std::memcpy(&submitted, data.get()->data, sizeof submitted);
    auto urb = std::make_unique<Urb>();
    // Discard receives nothing but this address, so it is what identifies the URB to its client.
    urb->address = data.get()->client_addr;
    urb->type = submitted.type;
    urb->endpoint = submitted.endpoint;
    urb->flags = submitted.flags;
    urb->length = submitted.buffer_length;
    // The length is signed in the request; a negative one would turn into a huge size when the
    // buffer is resolved.
    if (urb->length < 0)
        return -EINVAL;
    switch (urb->type) {
        case USBDEVFS_URB_TYPE_CONTROL:
            // The buffer of a control URB starts with the 8-byte setup packet. This check also
            // guarantees that a buffer exists when the setup bytes are read below.
            if (urb->length < 8)
                return -EINVAL;
            break;
        case USBDEVFS_URB_TYPE_BULK:
            break;
        default:
            // A personality's endpoints are bulk endpoints (it has no other kind), and usbfs
            // refuses an URB whose type is not its endpoint's.
            return -EINVAL;
    }
    if (urb->length > 0) {
        // Follows the buffer pointer inside the client's URB. An empty bulk URB skips this, and
        // its Bytes() is null.
        urb->buffer =
            Resolve(data.get(), offsetof(usbdevfs_urb, buffer), static_cast<size_t>(urb->length));
        if (!urb->buffer)
            return -EFAULT;
    }
    uint8_t queue = urb->endpoint;
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        const unsigned char* setup = urb->Bytes();
        // The data length is the last field of the setup packet, low byte first. Bytes 0x40 and
        // 0x01 give 320, so the URB must be at least 328 bytes long.
        const int dataLength = setup[6] | (setup[7] << 8);
        if (8 + dataLength > urb->length)
            return -EINVAL;
        // Control URBs share queue 0 whatever endpoint they name. CompleteLocked and DropLocked
        // work out the same key; if they differed, the id would stay queued after its URB was
        // gone, and the lookup in NextServable would throw.
        queue = 0;
    }
    urb->data = std::move(data);

    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(record))
        return -ENODEV;
    // An URB counts until it is reaped or dropped, not just until it is served, so a client that
    // does not reap ends up with ENOMEM. With a limit of 100 and 60 in flight, 40 more bytes are
    // accepted and 41 are refused.
    if (state_->bytesInFlight + urb->length > state_->urbMemoryLimit)
        return -ENOMEM;
    // An URB without the continuation flag begins a new transfer and lifts the halt. One with the
    // flag is refused while the halt stands, so the later pieces of a failed transfer do not reach
    // the device on their own.
    if (urb->type == USBDEVFS_URB_TYPE_BULK) {
        // A failed URB halts the queue of its endpoint for the URBs that continue its transfer.
        if ((urb->flags & USBDEVFS_URB_BULK_CONTINUATION) == 0)
            record.disabledEndpoints.erase(urb->endpoint);
        else if (record.disabledEndpoints.count(urb->endpoint) != 0)
            return -EREMOTEIO;
    }
    // Ids grow with each accepted URB, and NextServable compares them to find the oldest.
    urb->id = state_->nextUrb++;
    urb->client = record.id;
    urb->device = record.device;
    state_->bytesInFlight += urb->length;
    FindDevice(record.device)->queues[queue].push_back(urb->id);
    state_->urbs[urb->id] = std::move(urb);
    state_->work.notify_all();
    state_->changed.notify_all();
    return 0;
}

int SimUsbfsBus::Discard(UMockdevIoctlClient* client, Client& record)
{
    // The argument is the URB's address itself.
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    uint64_t address = 0;
    // At most eight bytes are copied. A shorter argument fills the low bytes on a little-endian
    // machine, and the rest stays zero.
    std::memcpy(&address, argument->data,
                std::min(sizeof address, static_cast<size_t>(argument->data_len)));
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(record))
        return -ENODEV;
    for (auto& [id, urb] : state_->urbs) {
        // A finished URB is passed over, since it is waiting to be reaped; if nothing else
        // matches, the client gets EINVAL.
        if (urb->client != record.id || urb->address != address || urb->stage == Urb::Stage::Done)
            continue;
        // The URB is not removed: it ends with ENOENT and the client still has to reap it. If the
        // personality is busy with it, it ends when that call returns.
        EndLocked(*urb, -ENOENT);
        state_->work.notify_all();
        return 0;
    }
    return -EINVAL;
}

bool SimUsbfsBus::Reap(UMockdevIoctlClient* client, Client& record, bool wait)
{
    // The place for the answer is resolved before an URB is taken, so a bad pointer does not cost
    // the client a completion.
    Data slot = ResolveArgument(client, sizeof(void*));
    if (!slot) {
        Finish(client, -EFAULT);
        return false;
    }
    Data urb;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        urb = TakeReapedLocked(record);
        if (!urb) {
            if (!Connected(record)) {
                Finish(client, -ENODEV);
                return false;
            }
            if (!wait) {
                Finish(client, -EAGAIN);
                return false;
            }
            // Looking for a finished URB and parking the request happen in one lock hold, so no
            // completion can slip in between unnoticed. The shared reference keeps the request's
            // client object alive until a delivery takes it over.
            record.waitingReap = ClientRef::Share(client);
            record.waitingSlot = std::move(slot);
            return true;
        }
    }
    // Makes the slot point to the client's own URB and ties the data block to it, so the results
    // written there go back with the answer.
    umockdev_ioctl_data_set_ptr(slot.get(), 0, urb.get());
    Finish(client, 0);
    return true;
}

bool SimUsbfsBus::QueueControl(UMockdevIoctlClient* client, Client& record)
{
    Job job;
    job.kind = Job::Kind::Control;
    job.transfer = ResolveArgument(client, sizeof(usbdevfs_ctrltransfer));
    if (!job.transfer) {
        Finish(client, -EFAULT);
        return false;
    }
    usbdevfs_ctrltransfer transfer;
    std::memcpy(&transfer, job.transfer.get()->data, sizeof transfer);
    if (transfer.wLength > PageSize) {
        Finish(client, -EINVAL);
        return false;
    }
    if (transfer.wLength > 0) {
        // The data stage is resolved here so that the serving thread has all the client memory it
        // needs in the job.
        job.data =
            Resolve(job.transfer.get(), offsetof(usbdevfs_ctrltransfer, data), transfer.wLength);
        if (!job.data) {
            Finish(client, -EFAULT);
            return false;
        }
    }
    job.client = ClientRef::Share(client);
    // Declared after the job, so an early return releases the lock before the job's references go.
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(record)) {
        Finish(client, -ENODEV);
        return false;
    }
    job.device = record.device;
    // The claims are recorded as they stand when the request is made, whereas Serve reads them
    // anew each time it asks about an URB.
    job.handle = HandleOf(record, *FindDevice(record.device));
    state_->jobs.push_back(std::move(job));
    state_->work.notify_all();
    return true;
}

// Resets share one queue with control transfers, so the serving thread runs them in the order they
// were issued.
bool SimUsbfsBus::QueueReset(UMockdevIoctlClient* client, Client& record)
{
    Job job;
    job.kind = Job::Kind::Reset;
    job.client = ClientRef::Share(client);
    std::lock_guard<std::mutex> hold(state_->mutex);
    if (!Connected(record)) {
        Finish(client, -ENODEV);
        return false;
    }
    job.device = record.device;
    job.handle = HandleOf(record, *FindDevice(record.device));
    state_->jobs.push_back(std::move(job));
    state_->work.notify_all();
    return true;
}

void SimUsbfsBus::Vanish(UMockdevIoctlClient* client)
{
    // What the closed file held goes after the lock is released.
    std::vector<std::unique_ptr<Urb>> dropped;
    std::unique_ptr<Client> gone;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        auto found = state_->clients.find(client);
        if (found == state_->clients.end())
            return;
        gone = std::move(found->second);
        state_->clients.erase(found);
        state_->clientsById.erase(gone->id);
        Device* device = FindDevice(gone->device);
        // After a replug the owners may be files of the new arrival. Erasing by interface number
        // would then take away their claims, so only a file of the current arrival gives its own
        // back.
        if (device != nullptr && Connected(*gone))
            for (int number : gone->claimed)
                device->owners.erase(number);
        // The kernel kills the URBs of a closed file; nobody reaps them.
        for (auto it = state_->urbs.begin(); it != state_->urbs.end();) {
            Urb& urb = *it->second;
            if (urb.client != gone->id) {
                ++it;
                continue;
            }
            // The serving thread is using this URB's memory without the lock, so it is only marked
            // here and Serve drops it afterwards.
            if (urb.busy) {
                urb.orphaned = true;
                ++it;
                continue;
            }
            DropLocked(urb);
            dropped.push_back(std::move(it->second));
            it = state_->urbs.erase(it);
        }
        state_->changed.notify_all();
    }
}

}   // namespace VexaSim
