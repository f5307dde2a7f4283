#pragma once

#include "VexaExport.h"
#include "device/ftdi/IFTDIDevice.h"
#include "device/hid/TransportTextSize.h"
#include "platform/ftdi/IFtdiPlatform.h"

namespace VexaCore {

// An FTDI device around a handle that the FTDI wrapper opened; it runs at the line settings of
// a fresh open until the wheel code changes them. Owns the handle and closes it when
// destroyed; Open and Close only set and clear the open flag (true at construction). Borrows
// the layer, which must outlive it. No lock of its own.
class VEXA_API FTDIDevice : public IFTDIDevice
{
public:
    // A null layer means IFtdiPlatform::App().
    FTDIDevice(Platform::FtHandle handle, const char* name, const char* serial,
               Platform::IFtdiPlatform* platform = nullptr);
    ~FTDIDevice() override;
    FTDIDevice(const FTDIDevice&) = delete;
    FTDIDevice& operator=(const FTDIDevice&) = delete;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    const char* DeviceName() override;
    const char* SerialNumber() override;
    bool WriteBytes(const unsigned char* buffer, int n) override;
    bool ReadBytes(unsigned char* buffer, int n) override;

    Platform::FtHandle Handle() const { return handle_; }

private:
    Platform::IFtdiPlatform* platform_;
    Platform::FtHandle handle_;
    bool open_ = true;
    char name_[TransportTextSize::Field];
    char serial_[TransportTextSize::Field];
};

} // namespace VexaCore
