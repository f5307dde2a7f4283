/*
 * Moves bytes over a handle that was opened before construction and stays open until destruction.
 * The open flag only gates WriteBytes and ReadBytes, so a closed device can be opened again
 * without going back to the layer. Name and serial are copied into the object, so the caller's
 * buffers may go afterwards.
 */
#include "device/ftdi/FTDIDevice.h"

#include "device/hid/TransportText.h"

namespace VexaCore {

using Platform::FtHandle;
using Platform::IFtdiPlatform;
using Platform::kFtOk;
using Platform::kNoFtHandle;

FTDIDevice::FTDIDevice(FtHandle handle, const char* name, const char* serial,
                       IFtdiPlatform* platform)
    : platform_(platform != nullptr ? platform : IFtdiPlatform::App()), handle_(handle)
{
    TransportText::CopyField(name_, name);
    TransportText::CopyField(serial_, serial);
}

FTDIDevice::~FTDIDevice()
{
    if (handle_ != kNoFtHandle)
        platform_->Close(handle_);
}

bool FTDIDevice::Open()
{
    open_ = true;
    return true;
}

bool FTDIDevice::Close()
{
    open_ = false;
    return true;
}

bool FTDIDevice::IsOpen()
{
    return open_;
}

const char* FTDIDevice::DeviceName()
{
    return name_;
}

const char* FTDIDevice::SerialNumber()
{
    return serial_;
}

bool FTDIDevice::WriteBytes(const unsigned char* buffer, int n)
{
    if (!open_ || buffer == nullptr || n <= 0)
        return false;
    int done = 0;
    // A short transfer fails even with kFtOk: 5 bytes moved out of 8 answers false, though those 5
    // have already gone.
    return platform_->Write(handle_, buffer, n, &done) == kFtOk && done == n;
}

bool FTDIDevice::ReadBytes(unsigned char* buffer, int n)
{
    if (!open_ || buffer == nullptr || n <= 0)
        return false;
    int done = 0;
    return platform_->Read(handle_, buffer, n, &done) == kFtOk && done == n;
}

} // namespace VexaCore
