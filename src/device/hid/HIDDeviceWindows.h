#pragma once

#include <string>

#include "VexaExport.h"
#include "device/hid/IHIDDevice.h"
#include "device/hid/TransportTextSize.h"
#include "platform/hid/IHidPlatform.h"

namespace VexaCore {

// A HID device reached by its device path ("/dev/hidraw3") through the HID layer, with one
// handle for writing and one for reading, as the wheel protocol uses them. Owns both handles
// while open and closes them when closed or destroyed. Each write and each read is one call
// of the layer; a read waits at most Platform::kHidReadTimeoutMs for a report. Borrows the
// layer, which must outlive it. No lock of its own.
class VEXA_API HIDDeviceWindows : public IHIDDevice
{
public:
    // Closed, as the HID wrapper creates it. A null layer means IHidPlatform::App().
    HIDDeviceWindows(const char* name, const char* serial, const char* path,
                     Platform::IHidPlatform* platform = nullptr);
    // Open around two handles of path that the caller opened; the device owns them from here.
    HIDDeviceWindows(const char* path, Platform::HidHandle writeHandle,
                     Platform::HidHandle readHandle, const char* name, const char* serial,
                     Platform::IHidPlatform* platform = nullptr);
    ~HIDDeviceWindows() override;
    HIDDeviceWindows(const HIDDeviceWindows&) = delete;
    HIDDeviceWindows& operator=(const HIDDeviceWindows&) = delete;

    void Shutdown() override;
    const char* DeviceName() override;
    const char* SerialNumber() override;
    // Opens the path twice (write, then read); a half-done open is undone. True when already
    // open.
    bool Open() override;
    // Closes whichever handles are held; true.
    bool Close() override;
    bool IsOpen() override;
    bool WriteBytes(const unsigned char* buffer, int n) override;
    bool ReadBytes(unsigned char* buffer, int n) override;

    const char* Path() const { return path_.c_str(); }

private:
    Platform::IHidPlatform* platform_;
    bool open_ = false;
    char name_[TransportTextSize::Field];
    char serial_[TransportTextSize::Field];
    std::string path_;
    Platform::HidHandle writeHandle_ = Platform::kNoHidHandle;
    Platform::HidHandle readHandle_ = Platform::kNoHidHandle;
};

} // namespace VexaCore
