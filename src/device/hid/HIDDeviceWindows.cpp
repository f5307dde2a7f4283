/*
 * Moves reports over two handles of one path, with open_ deciding whether reads and writes reach
 * the layer at all. Open fills both handles or neither, and Close empties them, so the same object
 * can be opened again later from its stored path. Shutdown and the destructor both go through
 * Close.
 */
#include "device/hid/HIDDeviceWindows.h"

#include "device/hid/TransportText.h"

namespace VexaCore {

using Platform::HidHandle;
using Platform::IHidPlatform;
using Platform::kNoHidHandle;

HIDDeviceWindows::HIDDeviceWindows(const char* name, const char* serial, const char* path,
                                   IHidPlatform* platform)
    : platform_(platform != nullptr ? platform : IHidPlatform::App()),
      path_(path != nullptr ? path : "")
{
    TransportText::CopyField(name_, name);
    TransportText::CopyField(serial_, serial);
}

HIDDeviceWindows::HIDDeviceWindows(const char* path, HidHandle writeHandle, HidHandle readHandle,
                                   const char* name, const char* serial, IHidPlatform* platform)
    : HIDDeviceWindows(name, serial, path, platform)
{
    writeHandle_ = writeHandle;
    readHandle_ = readHandle;
    // Both handles must be valid for the device to count as open; with just one, reads and writes
    // are refused.
    open_ = writeHandle_ != kNoHidHandle && readHandle_ != kNoHidHandle;
}

HIDDeviceWindows::~HIDDeviceWindows()
{
    Close();
}

void HIDDeviceWindows::Shutdown()
{
    Close();
}

const char* HIDDeviceWindows::DeviceName()
{
    return name_;
}

const char* HIDDeviceWindows::SerialNumber()
{
    return serial_;
}

bool HIDDeviceWindows::Open()
{
    if (open_)
        return true;
    // Locals hold the handles until both opens succeed, so a failed attempt leaves the members as
    // they were.
    HidHandle writeHandle = kNoHidHandle;
    HidHandle readHandle = kNoHidHandle;
    bool wrote = platform_->Open(path_.c_str(), &writeHandle);
    bool read = wrote && platform_->Open(path_.c_str(), &readHandle);
    if (!wrote || !read) {
        // If wrote is true here, the second open failed, and the first handle would leak without
        // this close.
        if (wrote)
            platform_->Close(writeHandle);
        return false;
    }
    writeHandle_ = writeHandle;
    readHandle_ = readHandle;
    open_ = true;
    return true;
}

bool HIDDeviceWindows::Close()
{
    // Each handle is tested by itself rather than through open_, because the two-handle
    // constructor may have received only one valid handle.
    if (writeHandle_ != kNoHidHandle)
        platform_->Close(writeHandle_);
    if (readHandle_ != kNoHidHandle)
        platform_->Close(readHandle_);
    writeHandle_ = kNoHidHandle;
    readHandle_ = kNoHidHandle;
    open_ = false;
    return true;
}

bool HIDDeviceWindows::IsOpen()
{
    return open_;
}

bool HIDDeviceWindows::WriteBytes(const unsigned char* buffer, int n)
{
    if (!open_ || buffer == nullptr || n <= 0)
        return false;
    // Anything but a full transfer fails: a count of 32 for n = 64 gives false. ReadBytes applies
    // the same rule, so a timeout without a full report is false too.
    return platform_->Write(writeHandle_, buffer, n) == n;
}

bool HIDDeviceWindows::ReadBytes(unsigned char* buffer, int n)
{
    if (!open_ || buffer == nullptr || n <= 0)
        return false;
    return platform_->Read(readHandle_, buffer, n, Platform::kHidReadTimeoutMs) == n;
}

} // namespace VexaCore
