/*
 * Turns handle numbers into hidapi devices through a table of shared records. Each I/O call looks
 * its record up under the table mutex, lets that mutex go, then holds the record's own mutex for
 * the length of the hidapi call, so a slow read delays only its own handle. Closing takes the
 * record out of the table first and then waits for that mutex. Where both are needed, the record's
 * mutex is locked before the library mutex, and the table mutex is never held together with
 * either.
 */
#include "platform/hid/HidPlatformHidapi.h"

#include <cstdio>

namespace VexaCore::Platform {

HidPlatformHidapi::HidPlatformHidapi() : HidPlatformHidapi(HidapiFunctions::Real())
{
}

HidPlatformHidapi::HidPlatformHidapi(const HidapiFunctions& functions) : hid_(functions)
{
}

HidPlatformHidapi::~HidPlatformHidapi()
{
    // Emptying the table under its mutex first means the wait for running calls below happens
    // without blocking lookups.
    std::map<HidHandle, std::shared_ptr<Record>> open;
    {
        std::lock_guard<std::mutex> table(tableMutex_);
        open.swap(handles_);
    }
    for (auto& [value, record] : open) {
        std::lock_guard<std::mutex> io(record->io);
        std::lock_guard<std::mutex> library(libraryMutex_);
        if (record->device != nullptr)
            hid_.close(record->device);
        record->device = nullptr;
    }
}

bool HidPlatformHidapi::Start()
{
    // The result of the single attempt is kept: after a failed init, each later Enumerate and Open
    // on this object fails too.
    std::call_once(started_, [this] { startedOk_ = hid_.init() == 0; });
    return startedOk_;
}

bool HidPlatformHidapi::Enumerate(std::vector<HidDeviceEntry>* entries)
{
    if (entries == nullptr)
        return false;
    // Cleared before the start check, so a failed start leaves an empty list and not stale
    // entries.
    entries->clear();
    if (!Start())
        return false;
    std::lock_guard<std::mutex> library(libraryMutex_);
    // hidapi answers null both for an empty machine and for a failure it only describes in its
    // error text; either way there is nothing to list.
    hid_device_info* first = hid_.enumerate(0, 0);
    for (hid_device_info* info = first; info != nullptr; info = info->next) {
        HidDeviceEntry entry;
        entry.path = info->path != nullptr ? info->path : "";
        entry.vendorId = info->vendor_id;
        entry.productId = info->product_id;
        entry.release = info->release_number;
        // The text takes 30 characters and its terminator, since each number is 16 bits wide and
        // prints as exactly four digits.
        char id[40];
        std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X&REV_%04X", entry.vendorId,
                      entry.productId, entry.release);
        entry.hardwareId = id;
        entries->push_back(std::move(entry));
    }
    if (first != nullptr)
        hid_.free_enumeration(first);
    return true;
}

bool HidPlatformHidapi::Open(const char* path, HidHandle* handle)
{
    if (path == nullptr || handle == nullptr || !Start())
        return false;
    hid_device* device = nullptr;
    {
        std::lock_guard<std::mutex> library(libraryMutex_);
        device = hid_.open_path(path);
    }
    if (device == nullptr)
        return false;
    // Locked only after the library mutex is released. The counter is raised before use, so the
    // first handle is 1 and 0 stays free to mean no handle.
    std::lock_guard<std::mutex> table(tableMutex_);
    *handle = ++lastHandle_;
    handles_.emplace(*handle, std::make_shared<Record>(device));
    return true;
}

void HidPlatformHidapi::Close(HidHandle handle)
{
    std::shared_ptr<Record> record;
    {
        std::lock_guard<std::mutex> table(tableMutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        record = it->second;
        // From here new calls fail in Find, and a second Close of the same handle returns early.
        // The local pointer keeps the record alive.
        handles_.erase(it);
    }
    // A read still running on the handle holds its I/O mutex; the device goes after it.
    std::lock_guard<std::mutex> io(record->io);
    std::lock_guard<std::mutex> library(libraryMutex_);
    if (record->device != nullptr)
        hid_.close(record->device);
    record->device = nullptr;
}

// Answers a shared pointer, so the record and its mutex survive a Close that erases the entry
// meanwhile.
std::shared_ptr<HidPlatformHidapi::Record> HidPlatformHidapi::Find(HidHandle handle)
{
    std::lock_guard<std::mutex> table(tableMutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

int HidPlatformHidapi::Write(HidHandle handle, const unsigned char* report, int n)
{
    if (report == nullptr || n <= 0)
        return -1;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return -1;
    std::lock_guard<std::mutex> io(record->io);
    // Close may have run between Find and this lock; the record then still exists but its device
    // is null.
    if (record->device == nullptr)
        return -1;
    int written = hid_.write(record->device, report, static_cast<size_t>(n));
    return written < 0 ? -1 : written;
}

int HidPlatformHidapi::Read(HidHandle handle, unsigned char* report, int n, int timeoutMs)
{
    // Room for the ID byte and at least one byte of data.
    if (report == nullptr || n < 2)
        return -1;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return -1;
    std::lock_guard<std::mutex> io(record->io);
    if (record->device == nullptr)
        return -1;
    // With n = 65, up to 64 bytes land at report[1] onward, and a full report returns 65. The
    // record's mutex is held while waiting, so a Write or Close on this handle waits as well,
    // without limit when timeoutMs is negative.
    int got = hid_.read_timeout(record->device, report + 1, static_cast<size_t>(n - 1),
                                timeoutMs < 0 ? -1 : timeoutMs);
    if (got < 0)
        return -1;
    // A time-out returns before the ID byte is counted, since 0 + 1 would look like a one-byte
    // report.
    if (got == 0)
        return 0;
    report[0] = 0;
    return got + 1;
}

bool HidPlatformHidapi::ProductString(HidHandle handle, wchar_t* text, int units)
{
    if (text == nullptr || units <= 0)
        return false;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return false;
    std::lock_guard<std::mutex> io(record->io);
    if (record->device == nullptr)
        return false;
    // Starts the text empty, in case the call fails without writing anything.
    text[0] = L'\0';
    bool ok = hid_.get_product_string(record->device, text, static_cast<size_t>(units)) == 0;
    // Guarantees termination even if the string fills the whole buffer; with units = 1 the result
    // is always empty.
    text[units - 1] = L'\0';
    return ok;
}

bool HidPlatformHidapi::SerialNumberString(HidHandle handle, wchar_t* text, int units)
{
    if (text == nullptr || units <= 0)
        return false;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return false;
    std::lock_guard<std::mutex> io(record->io);
    if (record->device == nullptr)
        return false;
    text[0] = L'\0';
    bool ok = hid_.get_serial_number_string(record->device, text, static_cast<size_t>(units)) == 0;
    text[units - 1] = L'\0';
    return ok;
}

} // namespace VexaCore::Platform
