/*
 * Keeps a table of plugged devices and a table of open handles, and passes reports between them
 * under one lock. Write hands a report to the device and spreads its answers over the handles open
 * on it; Read takes them from its own handle's queue. Each attach raises the slot's plug count and
 * each handle remembers the count it was opened with, so a handle from before an unplug stays dead
 * after a replug. Calls to the mirror bus are made after the lock is released.
 */
#include "sim/hid/SimHidPlatform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/usb/SimUsbBus.h"
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

using VexaCore::Platform::HidDeviceEntry;
using VexaCore::Platform::HidHandle;

SimHidPlatform::~SimHidPlatform() = default;

int SimHidPlatform::Plug(std::shared_ptr<SimHidDevice> device)
{
    SimUsbBus* bus = nullptr;
    int id = 0;
    // Read now, because device is moved into the slot below.
    uint16_t vendor = device->VendorId();
    uint16_t product = device->ProductId();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto slot = std::make_unique<Slot>();
        // Ids start at 1 and slots stay in the table after an unplug, so an id is its index plus
        // one.
        slot->id = static_cast<int>(slots_.size()) + 1;
        slot->device = std::move(device);
        AttachLocked(*slot);
        id = slot->id;
        slots_.push_back(std::move(slot));
        bus = bus_;
    }
    if (bus != nullptr) {
        int busDevice = bus->Plug(std::make_shared<SimGenericDevice>(vendor, product));
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock was dropped for the bus call, so the slot is looked up again by id.
        FindSlot(id)->busDevice = busDevice;
    }
    return id;
}

void SimHidPlatform::AttachLocked(Slot& slot)
{
    slot.number = FreeNumberLocked();
    slot.attached = true;
    // Handles opened under the earlier count no longer match, which is what makes them dead.
    ++slot.plug;
}

// Finds the lowest number no attached device uses: with 0 and 2 taken it gives 1. Numbers of
// unplugged devices are free again, so a replugged device can come back under another path.
int SimHidPlatform::FreeNumberLocked() const
{
    for (int n = 0;; ++n) {
        bool used = false;
        for (const auto& slot : slots_)
            used |= slot->attached && slot->number == n;
        if (!used)
            return n;
    }
}

void SimHidPlatform::Unplug(int id)
{
    int busDevice = -1;
    SimUsbBus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* slot = FindSlot(id);
        if (slot == nullptr || !slot->attached)
            return;
        // The device's handles stay in handles_ and still have to be closed; their I/O fails from
        // here on.
        slot->attached = false;
        slot->number = -1;
        busDevice = slot->busDevice;
        bus = bus_;
    }
    // Wakes readers blocked in Read so that they see the device is gone and return -1.
    queued_.notify_all();
    // busDevice stays -1 for a device plugged while no bus was set; such a device has no mirror to
    // unplug.
    if (bus != nullptr && busDevice > 0)
        bus->Unplug(busDevice);
}

void SimHidPlatform::Replug(int id)
{
    int busDevice = -1;
    SimUsbBus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* slot = FindSlot(id);
        if (slot == nullptr || slot->attached)
            return;
        AttachLocked(*slot);
        busDevice = slot->busDevice;
        bus = bus_;
    }
    if (bus != nullptr && busDevice > 0)
        bus->Plug(busDevice);
}

std::string SimHidPlatform::PathOf(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = FindSlot(id);
    if (slot == nullptr || !slot->attached)
        return "";
    return "/dev/hidraw" + std::to_string(slot->number);
}

void SimHidPlatform::MirrorOn(SimUsbBus* bus)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Affects later plugs only; devices already plugged get no mirror from this call.
    bus_ = bus;
}

void SimHidPlatform::SetRealWaits(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    realWaits_ = on;
}

void SimHidPlatform::FailOpens(int id, int k, int skip)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot* slot = FindSlot(id)) {
        // With skip 1 and k 2, the next open succeeds, the two after it fail and the fourth
        // succeeds.
        slot->failOpens = k;
        slot->skipOpens = skip;
    }
}

void SimHidPlatform::FailWrites(int id, int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot* slot = FindSlot(id))
        slot->failWrites = k;
}

void SimHidPlatform::SetEnumerateFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    enumerateFails_ = fails;
}

int SimHidPlatform::NmrOpenHandles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(handles_.size());
}

int SimHidPlatform::OpenCount(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = FindSlot(id);
    return slot != nullptr ? slot->opens : 0;
}

int SimHidPlatform::EnumerateCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return enumerateCalls_;
}

int SimHidPlatform::IoCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ioCalls_;
}

std::vector<std::string> SimHidPlatform::Violations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

void SimHidPlatform::ClearViolations()
{
    std::lock_guard<std::mutex> lock(mutex_);
    violations_.clear();
}

// The caller must hold mutex_.
SimHidPlatform::Slot* SimHidPlatform::FindSlot(int id) const
{
    if (id < 1 || id > static_cast<int>(slots_.size()))
        return nullptr;
    return slots_[static_cast<size_t>(id - 1)].get();
}

void SimHidPlatform::Violation(const std::string& text)
{
    violations_.push_back(text);
}

// Checks only that the handle is open, and records a violation if not. Whether its device is still
// plugged in is left to the caller, since losing a device is no broken rule.
SimHidPlatform::Handle* SimHidPlatform::FindLive(HidHandle handle, const char* call)
{
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        Violation(std::string(call) + " on a handle that is not open");
        return nullptr;
    }
    return &it->second;
}

bool SimHidPlatform::Enumerate(std::vector<HidDeviceEntry>* entries)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++enumerateCalls_;
    if (entries == nullptr)
        return false;
    // Cleared before the failure test, so a failed listing leaves no old entries behind.
    entries->clear();
    if (enumerateFails_) {
        errno = EACCES;
        return false;
    }
    for (const auto& slot : slots_) {
        if (!slot->attached)
            continue;
        HidDeviceEntry entry;
        entry.path = "/dev/hidraw" + std::to_string(slot->number);
        entry.hardwareId = slot->device->HardwareId();
        entry.vendorId = slot->device->VendorId();
        entry.productId = slot->device->ProductId();
        entry.release = slot->device->Release();
        entries->push_back(std::move(entry));
    }
    return true;
}

bool SimHidPlatform::Open(const char* path, HidHandle* handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (path == nullptr || handle == nullptr)
        return false;
    for (const auto& slot : slots_) {
        // The path is matched against current numbers, so one kept from an earlier listing may by
        // now name another device or none.
        if (!slot->attached || path != "/dev/hidraw" + std::to_string(slot->number))
            continue;
        if (slot->skipOpens > 0) {
            --slot->skipOpens;
        } else if (slot->failOpens > 0) {
            --slot->failOpens;
            return false;
        }
        // Reached only by opens that succeed, so OpenCount leaves out the failed ones.
        ++slot->opens;
        *handle = ++lastHandle_;
        Handle& opened = handles_[*handle];
        opened.slot = slot.get();
        opened.plug = slot->plug;
        return true;
    }
    return false;
}

void SimHidPlatform::Close(HidHandle handle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handles_.erase(handle) == 0)
            Violation("Close of a handle that is not open");
    }
    // A Read waiting on this handle in another thread wakes, finds it gone and returns -1.
    queued_.notify_all();
}

int SimHidPlatform::Write(HidHandle handle, const unsigned char* report, int n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++ioCalls_;
    Handle* open = FindLive(handle, "Write");
    if (open == nullptr || report == nullptr || n <= 0)
        return -1;
    Slot& slot = *open->slot;
    if (!slot.attached || slot.plug != open->plug)
        return -1;
    // A write failed on purpose does not reach the device, so it is absent from Received().
    if (slot.failWrites > 0) {
        --slot.failWrites;
        return -1;
    }
    // Runs with the platform's lock held; a device that called back into the platform here would
    // deadlock.
    std::vector<SimHidReport> replies = slot.device->OnOutputReport(report, n, &violations_);
    // Every handle open on this plug gets its own copy of the answers, not just the one that
    // wrote. When a queue is full the new report is dropped and the older ones stay.
    for (auto& [value, other] : handles_) {
        if (other.slot != &slot || other.plug != slot.plug)
            continue;
        for (const SimHidReport& reply : replies) {
            if (reply.late)
                other.late.push_back(reply.bytes);
            else if (other.queue.size() < kQueueLimit)
                other.queue.push_back(reply.bytes);
        }
    }
    queued_.notify_all();
    return n;
}

// Returns the byte count, 0 when no report came in time, or -1 for a bad argument or a dead
// handle.
int SimHidPlatform::Read(HidHandle handle, unsigned char* report, int n, int timeoutMs)
{
    Lock lock(mutex_);
    ++ioCalls_;
    Handle* open = FindLive(handle, "Read");
    if (open == nullptr || report == nullptr || n <= 0)
        return -1;
    // Looks the handle up afresh each time, because Close may erase it while the wait has the lock
    // released.
    auto dead = [&] {
        auto it = handles_.find(handle);
        return it == handles_.end() || !it->second.slot->attached ||
            it->second.slot->plug != it->second.plug;
    };
    if (dead())
        return -1;
    // A pending late answer skips the wait: this read returns 0 at once and stands for the one
    // that timed out.
    if (open->queue.empty() && open->late.empty() && realWaits_) {
        // dead() must come first, since at() throws for a handle that has been closed.
        auto ready = [&] { return dead() || !handles_.at(handle).queue.empty(); };
        if (timeoutMs < 0)
            queued_.wait(lock, ready);
        else
            queued_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        if (dead())
            return -1;
        open = &handles_.at(handle);
    }
    // After a write with one late answer, the first read returns 0 and the second returns the
    // bytes.
    if (open->queue.empty()) {
        // A late answer arrives just after this read gave up.
        for (auto& bytes : open->late)
            if (open->queue.size() < kQueueLimit)
                open->queue.push_back(std::move(bytes));
        open->late.clear();
        return 0;
    }
    std::vector<unsigned char> oldest = std::move(open->queue.front());
    open->queue.pop_front();
    // The report has already left the queue, so what does not fit is lost: a 64-byte report read
    // with n = 8 gives 8 bytes and drops 56.
    int count = std::min(n, static_cast<int>(oldest.size()));
    std::memcpy(report, oldest.data(), static_cast<size_t>(count));
    return count;
}

bool SimHidPlatform::WideText(HidHandle handle, bool product, wchar_t* text, int units)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Handle* open = FindLive(handle, product ? "ProductString" : "SerialNumberString");
    if (open == nullptr || text == nullptr || units <= 0)
        return false;
    if (!open->slot->attached || open->slot->plug != open->plug)
        return false;
    std::wstring value = product ? open->slot->device->Product() : open->slot->device->UsbSerial();
    // units includes the terminator, so "Wheel" with units 4 becomes "Whe".
    size_t count = std::min(value.size(), static_cast<size_t>(units - 1));
    std::wmemcpy(text, value.data(), count);
    text[count] = L'\0';
    return true;
}

bool SimHidPlatform::ProductString(HidHandle handle, wchar_t* text, int units)
{
    return WideText(handle, true, text, units);
}

bool SimHidPlatform::SerialNumberString(HidHandle handle, wchar_t* text, int units)
{
    return WideText(handle, false, text, units);
}

} // namespace VexaSim
