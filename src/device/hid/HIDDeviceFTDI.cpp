/*
 * Passes whole-buffer reads and writes to an FTDI handle that was opened elsewhere. Close,
 * Shutdown and the destructor share one release path, and clearing the handle there makes a
 * repeated call do nothing. Since no method obtains a new handle, a closed device stays closed.
 */
#include "device/hid/HIDDeviceFTDI.h"

#include "device/hid/TransportText.h"

namespace VexaCore {

using Platform::FtHandle;
using Platform::IFtdiPlatform;
using Platform::kFtOk;
using Platform::kNoFtHandle;

HIDDeviceFTDI::HIDDeviceFTDI(FtHandle handle, const char* name, const char* serial, bool open,
                             IFtdiPlatform* platform)
    : platform_(platform != nullptr ? platform : IFtdiPlatform::App()),
      handle_(handle),
      open_(open && handle != kNoFtHandle)
{
    TransportText::CopyField(name_, name);
    TransportText::CopyField(serial_, serial);
}

HIDDeviceFTDI::~HIDDeviceFTDI()
{
    Close();
}

void HIDDeviceFTDI::Shutdown()
{
    Close();
}

const char* HIDDeviceFTDI::DeviceName()
{
    return name_;
}

const char* HIDDeviceFTDI::SerialNumber()
{
    return serial_;
}

bool HIDDeviceFTDI::Open()
{
    return open_;
}

bool HIDDeviceFTDI::Close()
{
    if (handle_ != kNoFtHandle)
        platform_->Close(handle_);
    handle_ = kNoFtHandle;
    open_ = false;
    return true;
}

bool HIDDeviceFTDI::IsOpen()
{
    return open_;
}

bool HIDDeviceFTDI::WriteBytes(const unsigned char* buffer, int n)
{
    if (!open_ || buffer == nullptr || n <= 0)
        return false;
    int done = 0;
    // A short transfer is a failure even when the status is kFtOk: with n = 8 and done = 3 the
    // answer is false, although three bytes were transferred.
    return platform_->Write(handle_, buffer, n, &done) == kFtOk && done == n;
}

bool HIDDeviceFTDI::ReadBytes(unsigned char* buffer, int n)
{
    if (!open_ || buffer == nullptr || n <= 0)
        return false;
    int done = 0;
    return platform_->Read(handle_, buffer, n, &done) == kFtOk && done == n;
}

} // namespace VexaCore
