/*
 * Simulates the D2XX driver calls over a set of pluggable devices, with one mutex guarding all the
 * shared state. A host lists the devices, opens one by its index in that listing, then sets the
 * line, writes and reads through the handle. Written bytes go straight to the device, whose
 * replies are queued on its slot until Read takes them. Listings and handles remember the plug
 * number they were made under, so an unplug or re-plug makes them stale. Test-side calls plug
 * devices, inject failures and collect protocol violations.
 */
#include "sim/ftdi/SimFtdiPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sim/usb/SimUsbBus.h"
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

using namespace VexaCore::Platform;

namespace {

// Copies at most size - 1 characters and always terminates: with size 16, a text of 20 characters
// is cut to 15. A null target is skipped, so callers may pass on optional outputs unchecked.
void CopyText(char* out, int size, const std::string& text)
{
    if (out == nullptr || size <= 0)
        return;
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

} // namespace

SimFtdiPlatform::~SimFtdiPlatform() = default;

int SimFtdiPlatform::Plug(std::shared_ptr<SimFtdiDevice> device)
{
    int id = 0;
    SimUsbBus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto slot = std::make_unique<Slot>();
        // Ids are the position in slots_ plus one, so the third device gets id 3 and FindSlot
        // reads element 2. Removing a slot would shift the ids after it, which is why Unplug only
        // marks it detached.
        slot->id = static_cast<int>(slots_.size()) + 1;
        slot->device = std::move(device);
        slot->attached = true;
        slot->plug = 1;
        slot->address = nextAddress_++;
        id = slot->id;
        slots_.push_back(std::move(slot));
        bus = bus_;
    }
    // The bus is called with mutex_ released, so a call from there back into this class cannot
    // deadlock. The lock is then taken again just to store the bus number.
    if (bus != nullptr) {
        int busDevice = bus->Plug(std::make_shared<SimGenericDevice>(SimFtdiDevice::kVendorId,
                                                                     SimFtdiDevice::kProductId));
        std::lock_guard<std::mutex> lock(mutex_);
        FindSlot(id)->busDevice = busDevice;
    }
    return id;
}

void SimFtdiPlatform::Unplug(int id)
{
    int busDevice = -1;
    SimUsbBus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* slot = FindSlot(id);
        if (slot == nullptr || !slot->attached)
            return;
        slot->attached = false;
        // Frees the device for a new Open after a re-plug even if the old handle is never closed.
        slot->held = false;
        slot->buffered.clear();
        slot->late.clear();
        busDevice = slot->busDevice;
        bus = bus_;
    }
    // Wakes a Read waiting on this device, which then sees it detached and returns kFtIoError.
    arrived_.notify_all();
    if (bus != nullptr && busDevice > 0)
        bus->Unplug(busDevice);
}

void SimFtdiPlatform::Replug(int id)
{
    int busDevice = -1;
    SimUsbBus* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* slot = FindSlot(id);
        if (slot == nullptr || slot->attached)
            return;
        slot->attached = true;
        // A new plug number keeps old handles and listings dead after the device returns: a handle
        // opened under plug 1 fails in Usable once the slot is at plug 2.
        ++slot->plug;
        slot->address = nextAddress_++;
        slot->device->ResetInput();
        busDevice = slot->busDevice;
        bus = bus_;
    }
    if (bus != nullptr && busDevice > 0)
        bus->Plug(busDevice);
}

int SimFtdiPlatform::BusAddress(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = FindSlot(id);
    return slot != nullptr ? slot->address : -1;
}

void SimFtdiPlatform::MirrorOn(SimUsbBus* bus)
{
    // Only stores the pointer; devices plugged earlier are not put on the bus by this call.
    std::lock_guard<std::mutex> lock(mutex_);
    bus_ = bus;
}

void SimFtdiPlatform::SetRealWaits(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    realWaits_ = on;
}

void SimFtdiPlatform::SetClaimedElsewhere(int id, bool claimed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Open does not look at this flag: it still succeeds, and the calls that go through Usable
    // then answer kFtDeviceNotOpened.
    if (Slot* slot = FindSlot(id))
        slot->claimedElsewhere = claimed;
}

void SimFtdiPlatform::SetUnreadableStrings(int id, bool unreadable)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot* slot = FindSlot(id))
        slot->unreadable = unreadable;
}

void SimFtdiPlatform::FailOpens(int id, int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot* slot = FindSlot(id))
        slot->failOpens = k;
}

void SimFtdiPlatform::FailWrites(int id, int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot* slot = FindSlot(id))
        slot->failWrites = k;
}

int SimFtdiPlatform::NmrOpenHandles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(handles_.size());
}

int SimFtdiPlatform::OpenCount(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = FindSlot(id);
    return slot != nullptr ? slot->opens : 0;
}

SimSerialLine SimFtdiPlatform::LineOf(int id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = FindSlot(id);
    return slot != nullptr ? slot->line : SimSerialLine{};
}

int SimFtdiPlatform::IoCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ioCalls_;
}

std::vector<std::string> SimFtdiPlatform::Violations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

void SimFtdiPlatform::ClearViolations()
{
    std::lock_guard<std::mutex> lock(mutex_);
    violations_.clear();
}

SimFtdiPlatform::Slot* SimFtdiPlatform::FindSlot(int id) const
{
    if (id < 1 || id > static_cast<int>(slots_.size()))
        return nullptr;
    return slots_[static_cast<size_t>(id - 1)].get();
}

// The caller must hold mutex_, and the returned pointer lasts only until the next ListDevices
// rebuilds the snapshot.
const SimFtdiPlatform::Listed* SimFtdiPlatform::ListedAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(snapshot_.size()))
        return nullptr;
    return &snapshot_[static_cast<size_t>(index)];
}

FtStatus SimFtdiPlatform::ListDevices(int* count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (count == nullptr)
        return kFtInvalidParameter;
    // Indexes refer to this snapshot, not to the live slots. With devices 1, 2 and 3 plugged and 2
    // then unplugged, index 2 still means device 3 and index 1 fails until the next listing.
    snapshot_.clear();
    for (const auto& slot : slots_)
        if (slot->attached)
            snapshot_.push_back({slot.get(), slot->plug});
    *count = static_cast<int>(snapshot_.size());
    return kFtOk;
}

FtStatus SimFtdiPlatform::GetDeviceInfoByIndex(int index, char* serial, char* description)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Both texts are blanked first, so each failure below leaves empty strings rather than old
    // contents.
    CopyText(serial, kFtSerialSize, "");
    CopyText(description, kFtDescriptionSize, "");
    const Listed* listed = ListedAt(index);
    if (listed == nullptr || !listed->slot->attached || listed->slot->plug != listed->plug)
        return kFtDeviceNotFound;
    if (listed->slot->unreadable)
        return kFtIoError;
    CopyText(serial, kFtSerialSize, listed->slot->device->Serial());
    CopyText(description, kFtDescriptionSize, listed->slot->device->Description());
    return kFtOk;
}

FtStatus SimFtdiPlatform::Open(int index, FtHandle* handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == nullptr)
        return kFtInvalidParameter;
    const Listed* listed = ListedAt(index);
    if (listed == nullptr)
        return kFtDeviceNotFound;
    Slot& slot = *listed->slot;
    if (!slot.attached || slot.plug != listed->plug)
        return kFtDeviceNotFound;
    if (slot.held)
        return kFtDeviceNotOpened;
    // Only an open that would otherwise succeed uses up a failure: with failOpens at 2, the next
    // two such opens fail and the third goes through.
    if (slot.failOpens > 0) {
        --slot.failOpens;
        return kFtDeviceNotOpened;
    }
    slot.held = true;
    ++slot.opens;
    // Each open starts from the default line and empty queues, so settings and unread replies of
    // an earlier handle do not carry over.
    slot.line = SimSerialLine{};
    slot.buffered.clear();
    slot.late.clear();
    slot.device->ResetInput();
    *handle = ++lastHandle_;
    handles_[*handle] = Handle{&slot, slot.plug};
    return kFtOk;
}

// Call with mutex_ held. Only an unknown handle counts as a violation; a stale plug is a plain I/O
// error, since a device may vanish under a correct host. *slot is set only on kFtOk.
FtStatus SimFtdiPlatform::Usable(FtHandle handle, Slot** slot)
{
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        violations_.push_back("a call on an FTDI handle that is not open");
        return kFtInvalidHandle;
    }
    Slot* found = it->second.slot;
    if (!found->attached || found->plug != it->second.plug)
        return kFtIoError;
    if (found->claimedElsewhere)
        return kFtDeviceNotOpened;
    *slot = found;
    return kFtOk;
}

FtStatus SimFtdiPlatform::GetDeviceInfo(FtHandle handle, uint32_t* id, char* serial,
                                        char* description)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Looks the handle up directly instead of through Usable, so the texts can still be read after
    // the device was unplugged, and an unknown handle is not recorded as a violation.
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return kFtInvalidHandle;
    Slot& slot = *it->second.slot;
    if (slot.unreadable)
        return kFtIoError;
    // The vendor goes in the high 16 bits and the product in the low ones: 0x04036001.
    if (id != nullptr)
        *id = static_cast<uint32_t>(SimFtdiDevice::kVendorId) << 16 | SimFtdiDevice::kProductId;
    CopyText(serial, kFtSerialSize, slot.device->Serial());
    CopyText(description, kFtDescriptionSize, slot.device->Description());
    return kFtOk;
}

FtStatus SimFtdiPlatform::SetBaudRate(FtHandle handle, int baud)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = nullptr;
    FtStatus status = Usable(handle, &slot);
    if (status == kFtOk)
        slot->line.baud = baud;
    return status;
}

FtStatus SimFtdiPlatform::SetDataCharacteristics(FtHandle handle, int wordLength, int stopBits,
                                                 int parity)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = nullptr;
    FtStatus status = Usable(handle, &slot);
    if (status == kFtOk) {
        slot->line.wordLength = wordLength;
        slot->line.stopBits = stopBits;
        slot->line.parity = parity;
    }
    return status;
}

FtStatus SimFtdiPlatform::SetTimeouts(FtHandle handle, int readMs, int writeMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = nullptr;
    FtStatus status = Usable(handle, &slot);
    if (status == kFtOk) {
        slot->line.readMs = readMs;
        slot->line.writeMs = writeMs;
    }
    return status;
}

FtStatus SimFtdiPlatform::Write(FtHandle handle, const unsigned char* data, int n, int* done)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before any check, so rejected calls are included in IoCalls.
    ++ioCalls_;
    if (done != nullptr)
        *done = 0;
    if (data == nullptr || n < 0 || done == nullptr)
        return kFtInvalidParameter;
    Slot* slot = nullptr;
    FtStatus status = Usable(handle, &slot);
    if (status != kFtOk)
        return status;
    // An injected failure returns before the device sees any bytes, and *done stays 0.
    if (slot->failWrites > 0) {
        --slot->failWrites;
        return kFtIoError;
    }
    for (const SimSerialReply& reply : slot->device->OnBytes(data, n, slot->line, &violations_)) {
        std::vector<unsigned char>& into = reply.late ? slot->late : slot->buffered;
        into.insert(into.end(), reply.bytes.begin(), reply.bytes.end());
    }
    *done = n;
    arrived_.notify_all();
    return kFtOk;
}

FtStatus SimFtdiPlatform::Read(FtHandle handle, unsigned char* data, int n, int* done)
{
    Lock lock(mutex_);
    ++ioCalls_;
    if (done != nullptr)
        *done = 0;
    if (data == nullptr || n < 0 || done == nullptr)
        return kFtInvalidParameter;
    Slot* slot = nullptr;
    FtStatus status = Usable(handle, &slot);
    if (status != kFtOk)
        return status;
    // With real waits off, a short read returns at once. It also does when a late answer is
    // pending, because that answer can only be released by a read that comes up short.
    if (realWaits_ && static_cast<int>(slot->buffered.size()) < n && slot->late.empty()) {
        // The wait releases mutex_, so the device may be re-plugged or the handle closed
        // meanwhile. The saved plug number and the fresh handle lookup detect both; the slot
        // itself stays in place.
        const int plug = slot->plug;
        arrived_.wait_for(lock, std::chrono::milliseconds(slot->line.readMs), [&] {
            return !slot->attached || slot->plug != plug ||
                static_cast<int>(slot->buffered.size()) >= n ||
                handles_.find(handle) == handles_.end();
        });
        // Checked again because the wait also ends on a time-out or a close. A time-out is no
        // error: the read goes on with what has arrived.
        if (handles_.find(handle) == handles_.end())
            return kFtInvalidHandle;
        if (!slot->attached || slot->plug != plug)
            return kFtIoError;
    }
    // With 3 bytes buffered and 5 asked for, 3 are copied and *done is 3 with kFtOk; any late
    // bytes then become available to the next read.
    int count = std::min(n, static_cast<int>(slot->buffered.size()));
    if (count > 0)
        std::memcpy(data, slot->buffered.data(), static_cast<size_t>(count));
    slot->buffered.erase(slot->buffered.begin(), slot->buffered.begin() + count);
    // A late answer arrives just after a read that came up short gave up.
    if (count < n && !slot->late.empty()) {
        slot->buffered.insert(slot->buffered.end(), slot->late.begin(), slot->late.end());
        slot->late.clear();
    }
    *done = count;
    return kFtOk;
}

FtStatus SimFtdiPlatform::Close(FtHandle handle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end()) {
            violations_.push_back("Close of an FTDI handle that is not open");
            return kFtInvalidHandle;
        }
        Slot* slot = it->second.slot;
        // A stale handle must not free a device opened again since: closing one from plug 1 leaves
        // the hold of a handle opened under plug 2.
        if (slot->plug == it->second.plug)
            slot->held = false;
        handles_.erase(it);
    }
    // Wakes a Read still waiting on this handle, which then returns kFtInvalidHandle.
    arrived_.notify_all();
    return kFtOk;
}

} // namespace VexaSim
