#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cwchar>

#include "VexaExport.h"

namespace VexaCore::Platform {

// One open HID device as the layer names it. Values are never handed out twice during the
// process, so a handle kept after its Close can never reach another device; 0 is no handle.
using HidHandle = uint64_t;
constexpr HidHandle kNoHidHandle = 0;

// The one time limit of a HID read. A wheel answers within a few milliseconds, and the wheel
// protocol's status read makes up to 100 back-to-back attempts, which cost a silent wheel 10 s
// at this value.
constexpr int kHidReadTimeoutMs = 100;

// One HID device interface of a listing.
struct HidDeviceEntry
{
    std::string path;   // what Open takes, such as "/dev/hidraw3"
    std::string hardwareId;   // "HID\VID_04D8&PID_003F&REV_0002" for a real device
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0;
};

// The HID devices of the machine, as the HID transport and the filter-wheel code reach them.
// Reports keep the layout with the report ID at byte 0 (0 for devices without numbered
// reports) in both directions. Each open has its own queue of input reports.
//
// Process-wide and replaceable: App() answers the installed layer, or the real one when none
// is installed. Objects that are built with only the USB detector reach HID through App(), so
// tests and a simulated host install a simulator with SetApp before building them. The layer
// itself is thread-safe; nobody deletes it through this interface.
class VEXA_API IHidPlatform
{
public:
    // A snapshot of the HID device interfaces present now; false on an error.
    virtual bool Enumerate(std::vector<HidDeviceEntry>* entries) = 0;
    // Opens path for reading and writing; false (and *handle untouched) when it cannot.
    virtual bool Open(const char* path, HidHandle* handle) = 0;
    // Forgets the handle; waits for a call still running on it. Unknown handles are ignored.
    virtual void Close(HidHandle handle) = 0;
    // Writes one report of n bytes; the bytes written, or -1.
    virtual int Write(HidHandle handle, const unsigned char* report, int n) = 0;
    // Reads one report of up to n bytes, waiting at most timeoutMs (negative: no limit); the
    // bytes read, 0 on a time-out, -1 on an error.
    virtual int Read(HidHandle handle, unsigned char* report, int n, int timeoutMs) = 0;
    // The device's USB strings, terminated within units wide characters.
    virtual bool ProductString(HidHandle handle, wchar_t* text, int units) = 0;
    virtual bool SerialNumberString(HidHandle handle, wchar_t* text, int units) = 0;

    // The installed layer; the real one (hidapi) when none is installed.
    static IHidPlatform* App();
    // Installs platform for the whole process; null restores the real layer.
    static void SetApp(IHidPlatform* platform);

protected:
    ~IHidPlatform() = default;
};

} // namespace VexaCore::Platform
