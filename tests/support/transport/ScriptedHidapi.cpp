/*
 * Supplies hidapi entry points that answer from one shared script and record into it. A test
 * resets the script, fills it through Get() and passes Table() to the code under test. Enumeration
 * lists the scripted devices, OpenPath turns a path into a handle, and reads use up the queue in
 * order. Reads and writes ignore the handle, so all open devices share the same queue and records.
 */
#include "support/transport/ScriptedHidapi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace VexaTest {

namespace {

ScriptedHidapi g_script;

int Init()
{
    ++g_script.inits;
    return g_script.initResult;
}

// The vendor and product filters are ignored, so every scripted device is listed; an empty script
// gives null.
hid_device_info* Enumerate(unsigned short, unsigned short)
{
    hid_device_info* first = nullptr;
    hid_device_info** next = &first;
    for (const ScriptedHidapi::Device& device : g_script.devices) {
        // The zeroed memory ends the list at the last node and leaves the strings not set here
        // null. FreeEnumeration releases nodes and paths with free, so both must come from the C
        // allocator.
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(device.path.c_str());
        info->vendor_id = device.vendorId;
        info->product_id = device.productId;
        info->release_number = device.release;
        *next = info;
        next = &info->next;
    }
    return first;
}

void FreeEnumeration(hid_device_info* devices)
{
    while (devices != nullptr) {
        hid_device_info* next = devices->next;
        std::free(devices->path);
        std::free(devices);
        devices = next;
    }
}

// Handles are the 1-based index of the device in the script.
hid_device* OpenPath(const char* path)
{
    for (size_t i = 0; i < g_script.devices.size(); ++i) {
        if (g_script.devices[i].path == path) {
            ++g_script.opens;
            // The offset keeps the device at index 0 from getting a null handle, which would read
            // as a failed open.
            return reinterpret_cast<hid_device*>(static_cast<uintptr_t>(i + 1));
        }
    }
    return nullptr;
}

void Close(hid_device*)
{
    ++g_script.closes;
}

int Write(hid_device*, const unsigned char* data, size_t length)
{
    g_script.writes.emplace_back(data, data + length);
    return static_cast<int>(length);
}

int ReadTimeout(hid_device*, unsigned char* data, size_t length, int milliseconds)
{
    // Both arguments are recorded even when nothing is queued. The time-out is never waited for:
    // an empty queue answers 0 at once.
    g_script.readLengths.push_back(length);
    g_script.readTimeouts.push_back(milliseconds);
    if (g_script.reads.empty())
        return 0;
    ScriptedHidapi::Read read = g_script.reads.front();
    g_script.reads.pop_front();
    if (read.result <= 0)
        return read.result;
    // A positive result only selects delivery; the return value is the number of bytes copied.
    // With 64 bytes scripted and a length of 8, the caller gets 8 and the rest is lost, since the
    // entry is already popped.
    size_t count = std::min(length, read.data.size());
    std::memcpy(data, read.data.data(), count);
    return static_cast<int>(count);
}

int ProductString(hid_device* device, wchar_t* text, size_t maxlen)
{
    size_t index = reinterpret_cast<uintptr_t>(device) - 1;
    const std::wstring& product = g_script.devices.at(index).product;
    // One place is kept for the terminator, so "ABCDE" with maxlen 4 becomes "ABC"; maxlen must be
    // at least 1.
    size_t count = std::min(product.size(), maxlen - 1);
    std::wmemcpy(text, product.data(), count);
    text[count] = L'\0';
    return 0;
}

int SerialString(hid_device*, wchar_t* text, size_t)
{
    text[0] = L'\0';
    return 0;
}

} // namespace

ScriptedHidapi& ScriptedHidapi::Get()
{
    return g_script;
}

void ScriptedHidapi::Reset()
{
    // Assigning over the same object clears settings and records together, while references
    // obtained from Get() stay valid.
    g_script = ScriptedHidapi{};
}

VexaCore::Platform::HidapiFunctions ScriptedHidapi::Table()
{
    // Entries are matched by position, so their order must follow HidapiFunctions.
    return {Init,  Enumerate,   FreeEnumeration, OpenPath,    Close,
            Write, ReadTimeout, ProductString,   SerialString};
}

} // namespace VexaTest
