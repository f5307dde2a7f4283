/*
 * Keeps the devices of a simulated USB bus in step with a umockdev testbed, and keeps the record
 * of what happened on them. A plug or unplug goes to the link bus, whose watcher leads back to
 * OnDeviceChange and on to Arrive or Leave; these update the device's record and then the
 * testbed's sysfs entry and node. State shared with the pump thread and callers sits behind one
 * mutex, testbed changes behind a second one that is taken first. Methods whose names end in
 * Locked expect the first mutex to be held already. Teardown checks for leftovers before it stops
 * the pump and releases umockdev's objects.
 */
#include "sim/usbfs/SimUsbfsBus.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

#include "sim/usbfs/SimUsbfsDescriptors.h"
#include "sim/usbfs/SimUsbfsInternal.h"

namespace VexaSim {

using namespace UsbfsDetail;

namespace {

std::string DeviceName(int device)
{
    return "device " + std::to_string(device);
}

}   // namespace

// The lambda runs on the first call only; C++ makes concurrent first callers wait for it, and
// later calls return the stored answer without touching umockdev.
bool SimUsbfsBus::Available()
{
    // umockdev tells only while a testbed exists (the preload library then redirects /sys), and
    // it keeps its first answer: ask once, under a testbed of our own.
    static const bool available = [] {
        UMockdevTestbed* probe = umockdev_testbed_new();
        bool active = umockdev_in_mock_environment() != FALSE;
        g_object_unref(probe);
        return active;
    }();
    return available;
}

SimUsbfsBus::SimUsbfsBus() : state_(std::make_unique<State>())
{
    if (!Available())
        throw std::runtime_error("umockdev's preload library is not active in this process");
    state_->testbed = umockdev_testbed_new();
    state_->handler = umockdev_ioctl_base_new();
    // Both handlers receive the raw pointer to this object, so the object must outlive the
    // signals; it cannot be copied, which keeps that pointer unique.
    g_signal_connect(state_->handler, "handle-ioctl", G_CALLBACK(&SimUsbfsBus::OnIoctl), this);
    g_signal_connect(state_->handler, "client-connected", G_CALLBACK(&SimUsbfsBus::OnConnected),
                     this);
    state_->registration = Register(this);

    SimUsbfsNode hub = SimUsbfsRootHub(BusNumber);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(state_->testbed, hub.Record().c_str(), &error)) {
        // A constructor that throws gets no destructor call, so what was taken so far is handed
        // back here: both GObjects and the registration. The message is copied first because
        // g_clear_error frees the text it points to.
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        g_object_unref(state_->testbed);
        g_object_unref(state_->handler);
        Unregister(state_->registration);
        throw std::runtime_error("umockdev refused the root hub: " + message);
    }

    state_->links.SetTracing(false);
    state_->links.SetDeviceWatcher(
        [this](int device, SimDeviceChange change) { OnDeviceChange(device, change); });
    // Started last: the thread uses this object, so the state must be complete, and a throw after
    // this point would destroy a joinable std::thread, which terminates the process.
    state_->pump = std::thread([this] { PumpLoop(); });
}

SimUsbfsBus::~SimUsbfsBus()
{
    bool checked;
    {
        // Only the flag is read under the lock; CheckTeardown takes the same non-recursive mutex
        // itself and would deadlock if it were still held.
        std::lock_guard<std::mutex> hold(state_->mutex);
        checked = state_->checked;
    }
    if (!checked) {
        for (const SimViolation& violation : CheckTeardown())
            std::fprintf(stderr, "simulated usbfs: %s\n", violation.Describe().c_str());
    }
    // Late calls of a personality's link reach the link bus only from here on.
    state_->links.SetDeviceWatcher(nullptr);
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        // Set and announced under the mutex, so that a thread testing the flag under it cannot
        // miss the wake-up. The join below waits without the mutex, since the pump may need it to
        // finish.
        state_->stopping = true;
        state_->work.notify_all();
    }
    state_->pump.join();
    // Files that close from here on concern nobody.
    Unregister(state_->registration);

    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        // Our references into umockdev's objects go before the testbed does.
        state_->jobs.clear();
        state_->deliveries.clear();
        state_->urbs.clear();
        state_->clientsById.clear();
        state_->clients.clear();
    }
    std::lock_guard<std::mutex> testbed(state_->testbedMutex);
    g_object_unref(state_->testbed);
    g_object_unref(state_->handler);
}

// ---------------------------------------------------------------------------------------------
// Devices

int SimUsbfsBus::Plug(std::shared_ptr<ISimUsbPersonality> personality)
{
    return state_->links.Plug(std::move(personality));
}

void SimUsbfsBus::Plug(int device)
{
    state_->links.Plug(device);
}

void SimUsbfsBus::Unplug(int device)
{
    state_->links.Unplug(device);
}

void SimUsbfsBus::Replug(int device)
{
    // The order matters: Arrive returns early for a device that is still attached. The device
    // comes back under the next unused address, not its old one; if it had 5 and the counter
    // stands at 8, it returns as 8.
    Unplug(device);
    Plug(device);
}

bool SimUsbfsBus::IsAttached(int device) const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    Device* record = FindDevice(device);
    return record != nullptr && record->attached;
}

int SimUsbfsBus::Address(int device) const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    Device* record = FindDevice(device);
    return record != nullptr && record->attached ? record->address : 0;
}

std::string SimUsbfsBus::DeviceNode(int device) const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    Device* record = FindDevice(device);
    return record != nullptr && record->attached ? record->node : std::string();
}

// Returns null for an unknown id. Call it with the mutex held and use the pointer only while
// holding it. Leave keeps the record, so a device that is away is still found here and callers
// must test attached as well.
SimUsbfsBus::Device* SimUsbfsBus::FindDevice(int device) const
{
    auto found = state_->devices.find(device);
    return found == state_->devices.end() ? nullptr : found->second.get();
}

// Arrive and Leave are entered without the mutex because they take testbedMutex first. A kick
// touches only the record, so it takes the mutex here, counts, and wakes whoever waits for work; a
// kick for an unknown device is ignored.
void SimUsbfsBus::OnDeviceChange(int device, SimDeviceChange change)
{
    switch (change) {
        case SimDeviceChange::Plugged:
            Arrive(device);
            return;
        case SimDeviceChange::Unplugged:
            Leave(device);
            return;
        case SimDeviceChange::Kicked: {
            std::lock_guard<std::mutex> hold(state_->mutex);
            if (Device* record = FindDevice(device)) {
                ++record->kicks;
                state_->work.notify_all();
            }
            return;
        }
    }
}

void SimUsbfsBus::Arrive(int device)
{
    std::shared_ptr<ISimUsbPersonality> personality = state_->links.Personality(device);
    if (!personality)
        return;
    // Asked outside every lock: the personality may be busy in a handler of its own.
    SimUsbfsNode node;
    node.busNumber = BusNumber;
    node.descriptor = personality->Descriptor();
    node.layout = personality->Layout();

    // Lock order is testbedMutex, then mutex, as in Leave; reversing it in one place could
    // deadlock. The outer lock is held to the end so that a departure cannot slip in between the
    // record's update and the testbed's, while the inner one is released before umockdev is
    // called.
    std::lock_guard<std::mutex> testbed(state_->testbedMutex);
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        auto& slot = state_->devices[device];
        if (!slot) {
            slot = std::make_unique<Device>();
            slot->id = device;
        }
        Device& record = *slot;
        if (record.attached)
            return;
        // USB addresses have seven bits, and the counter only goes up: 127 is still handed out and
        // moves it to 128, after which arrivals are refused. Replugging uses up addresses too.
        if (state_->nextAddress > 127) {
            AddViolationLocked(DeviceName(device), "the bus ran out of device addresses");
            return;
        }
        record.personality = personality;
        record.descriptor = node.descriptor;
        record.layout = node.layout;
        // The kernel's generic driver chooses the first configuration of a new device.
        record.configuration =
            node.layout.configurations.empty() ? 0 : *node.layout.configurations.begin();
        record.alternates.clear();
        for (const auto& [number, settings] : node.layout.interfaces)
            record.alternates[number] = 0;
        // Interface claims belong to the previous arrival, so they are dropped along with the
        // alternate settings. The arrival number stored with the node below tells one stay of the
        // same device from the next.
        record.owners.clear();
        ++record.arrival;
        node.address = state_->nextAddress++;
        // The device id doubles as the port number, so the sysfs path stays the same across
        // replugs while the address and node change: device 2 at address 5 is usb1/1-2 in sysfs
        // and /dev/bus/usb/001/005 as a node.
        node.sysPath = SimUsbfsPortPath(BusNumber, device);
        node.configuration = record.configuration;
        record.address = node.address;
        record.node = node.DeviceNode();
        record.sysPath = "/sys" + node.sysPath;   // the testbed names devices by their /sys path
        record.attached = true;
        state_->nodes[record.node] = {device, record.arrival};
    }

    GError* error = nullptr;
    // The node must exist in the testbed before the ioctl handler can be attached to it. If adding
    // fails, attaching is skipped, and the one error variable serves whichever call failed.
    bool added = umockdev_testbed_add_from_string(state_->testbed, node.Record().c_str(), &error);
    if (added)
        added = umockdev_testbed_attach_ioctl(state_->testbed, node.DeviceNode().c_str(),
                                              state_->handler, &error);
    if (!added) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        std::lock_guard<std::mutex> hold(state_->mutex);
        AddViolationLocked(DeviceName(device), "umockdev refused the device: " + message);
    }
}

void SimUsbfsBus::Leave(int device)
{
    std::lock_guard<std::mutex> testbed(state_->testbedMutex);
    std::string sysPath;
    std::string node;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        Device* record = FindDevice(device);
        if (record == nullptr || !record->attached)
            return;
        // The node and path are copied out for use after the mutex is released. The record is
        // marked as away before the URBs are ended and before the uevent goes out, so by then
        // IsAttached, Address and DeviceNode already report the absence.
        node = record->node;
        record->attached = false;
        record->owners.clear();
        EndDeviceLocked(*record);
        sysPath = record->sysPath;
        state_->changed.notify_all();
    }
    FlushDeliveries();
    // The testbed sends no uevent when a device goes: announce it while its sysfs entry (and
    // with it the event's properties) still exists.
    umockdev_testbed_uevent(state_->testbed, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(state_->testbed, sysPath.c_str());
    // The testbed keeps the device node; without it the node cannot be opened any more, while
    // files already open stay served (and answer ENODEV).
    gchar* root = umockdev_testbed_get_root_dir(state_->testbed);
    std::string file = std::string(root) + node;
    g_free(root);
    unlink(file.c_str());
}

// ---------------------------------------------------------------------------------------------
// Settings

void SimUsbfsBus::SetScatterGather(bool on)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->scatterGather = on;
}

void SimUsbfsBus::SetUrbMemoryLimit(int bytes)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->urbMemoryLimit = bytes;
}

// ---------------------------------------------------------------------------------------------
// What happened

std::vector<SimUrbRecord> SimUsbfsBus::Urbs(int device) const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    std::vector<SimUrbRecord> urbs;
    for (const SimUrbRecord& urb : state_->history)
        if (device < 0 || urb.device == device)
            urbs.push_back(urb);
    // A finished URB can still be in this map, so Done entries are skipped here; the completed
    // ones come from the history. For the entries added below, status 0 means no result yet, not
    // success, which done = false shows.
    for (const auto& [id, urb] : state_->urbs) {
        if (urb->stage == Urb::Stage::Done || (device >= 0 && urb->device != device))
            continue;
        urbs.push_back({urb->device, urb->type, urb->endpoint, urb->flags, urb->length, urb->actual,
                        0, false});
    }
    return urbs;
}

void SimUsbfsBus::ClearUrbs()
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->history.clear();
}

int SimUsbfsBus::NmrInFlight(int device) const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    int count = 0;
    for (const auto& [id, urb] : state_->urbs)
        if (urb->stage != Urb::Stage::Done && (device < 0 || urb->device == device))
            ++count;
    return count;
}

int SimUsbfsBus::NmrOpenFiles() const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    return static_cast<int>(state_->clients.size());
}

bool SimUsbfsBus::WaitInFlight(int device, int endpoint, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate counts afresh at each wake-up of changed, with the mutex held. At the time-out
    // wait_for returns the predicate's last value, so a count reached at the final moment still
    // gives true.
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int seen = 0;
        for (const auto& [id, urb] : state_->urbs)
            if (urb->device == device && urb->endpoint == endpoint &&
                urb->stage != Urb::Stage::Done && urb->asked && !urb->busy)
                ++seen;   // asked and answered: a URB still inside its device's call is not yet
        return seen >= count;
    });
}

std::vector<SimViolation> SimUsbfsBus::Violations() const
{
    // The link bus is asked before the mutex is taken, so no call into it happens under this lock.
    // Its violations come first in the result, then the ones recorded here; the two lists are not
    // merged by seq.
    std::vector<SimViolation> all = state_->links.Violations();
    std::lock_guard<std::mutex> hold(state_->mutex);
    all.insert(all.end(), state_->violations.begin(), state_->violations.end());
    return all;
}

// The caller holds the mutex. The current URB number serves as the sequence, so several violations
// between two submissions can share one value.
void SimUsbfsBus::AddViolationLocked(const std::string& where, const std::string& reason)
{
    SimViolation violation;
    violation.seq = state_->nextUrb;
    violation.where = where;
    violation.reason = reason;
    state_->violations.push_back(violation);
}

bool SimUsbfsBus::WaitFilesClosed(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->clients.empty(); });
}

std::vector<SimViolation> SimUsbfsBus::CheckTeardown()
{
    // This must run without the mutex, which it takes itself. Its result is not needed: files
    // still open after the wait show up in clients below. A later call waits again and returns the
    // full list, but checked keeps it from adding the same leftovers twice.
    WaitFilesClosed(DefaultWaitMs);
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        if (!state_->checked) {
            state_->checked = true;
            for (const auto& [key, client] : state_->clients)
                AddViolationLocked(DeviceName(client->device), "a file of the device left open");
            for (const auto& [id, urb] : state_->urbs)
                if (urb->stage != Urb::Stage::Done)
                    AddViolationLocked(DeviceName(urb->device),
                                       "an URB on endpoint " + std::to_string(urb->endpoint) +
                                           " left in flight");
        }
    }
    state_->links.CheckTeardown();
    return Violations();
}

}   // namespace VexaSim
