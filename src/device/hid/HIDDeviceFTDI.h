#pragma once

#include "VexaExport.h"
#include "device/hid/IHIDDevice.h"
#include "device/hid/TransportTextSize.h"
#include "platform/ftdi/IFtdiPlatform.h"

namespace VexaCore {

// An FTDI serial wheel seen as a HID device, built around a handle that the polled wheel
// managers opened themselves. Owns the handle: Close (and the destructor) closes it and
// forgets it. Open only reports whether the handle is still held. Borrows the layer, which
// must outlive it. No lock of its own.
class VEXA_API HIDDeviceFTDI : public IHIDDevice
{
public:
    // A null layer means IFtdiPlatform::App().
    HIDDeviceFTDI(Platform::FtHandle handle, const char* name, const char* serial, bool open,
                  Platform::IFtdiPlatform* platform = nullptr);
    ~HIDDeviceFTDI() override;
    HIDDeviceFTDI(const HIDDeviceFTDI&) = delete;
    HIDDeviceFTDI& operator=(const HIDDeviceFTDI&) = delete;

    void Shutdown() override;
    const char* DeviceName() override;
    const char* SerialNumber() override;
    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    bool WriteBytes(const unsigned char* buffer, int n) override;
    bool ReadBytes(unsigned char* buffer, int n) override;

private:
    Platform::IFtdiPlatform* platform_;
    Platform::FtHandle handle_;
    bool open_;
    char name_[TransportTextSize::Field];
    char serial_[TransportTextSize::Field];
};

} // namespace VexaCore
