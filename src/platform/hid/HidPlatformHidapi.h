#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "VexaExport.h"
#include "platform/hid/HidapiFunctions.h"
#include "platform/hid/IHidPlatform.h"

namespace VexaCore::Platform {

// The HID layer over hidapi's hidraw back end (the libusb back end would detach the kernel's
// drivers from every HID device it opens). It adapts hidraw to the report layout of the layer:
// hidraw delivers unnumbered input reports without their ID byte, so a read of n bytes reads
// n - 1 bytes behind a zero ID byte and counts it; writes pass unchanged, since hidraw counts
// the ID byte of an output report.
//
// hidapi is started once (hid_init under std::call_once) and never ended. Listing, opening and
// closing share one mutex, because hidapi keeps a process-wide error text; reads and writes on
// different handles run concurrently, and calls on one handle one after another. Owns the
// hid_device of every open handle.
class VEXA_API HidPlatformHidapi : public IHidPlatform
{
public:
    HidPlatformHidapi();
    explicit HidPlatformHidapi(const HidapiFunctions& functions);
    // Closes what is still open.
    ~HidPlatformHidapi();
    HidPlatformHidapi(const HidPlatformHidapi&) = delete;
    HidPlatformHidapi& operator=(const HidPlatformHidapi&) = delete;

    // Entries whose hardware ID is "HID\VID_%04X&PID_%04X&REV_%04X" of the device's vendor,
    // product and release numbers, so that text filters written for hardware IDs apply.
    bool Enumerate(std::vector<HidDeviceEntry>* entries) override;
    bool Open(const char* path, HidHandle* handle) override;
    void Close(HidHandle handle) override;
    int Write(HidHandle handle, const unsigned char* report, int n) override;
    int Read(HidHandle handle, unsigned char* report, int n, int timeoutMs) override;
    bool ProductString(HidHandle handle, wchar_t* text, int units) override;
    bool SerialNumberString(HidHandle handle, wchar_t* text, int units) override;

private:
    struct Record
    {
        explicit Record(hid_device* opened) : device(opened) {}

        std::mutex io;   // held for each call on the handle, and by Close
        hid_device* device;   // null once closed
    };

    bool Start();
    std::shared_ptr<Record> Find(HidHandle handle);

    const HidapiFunctions hid_;
    std::once_flag started_;
    bool startedOk_ = false;
    std::mutex libraryMutex_;   // enumeration, open and close
    std::mutex tableMutex_;   // the handle table only, held briefly
    std::map<HidHandle, std::shared_ptr<Record>> handles_;
    HidHandle lastHandle_ = kNoHidHandle;
};

} // namespace VexaCore::Platform
