/*
 * Serves the device manager from the FTDI layer: it takes a listing, reads an entry's texts by
 * index and opens the entry that is wanted.
 */
#include "device/ftdi/FTDIDeviceWrapper.h"

#include "device/ftdi/FTDIDevice.h"
#include "device/hid/TransportText.h"

namespace VexaCore {

using Platform::FtHandle;
using Platform::IFtdiPlatform;
using Platform::kFtOk;
using Platform::kNoFtHandle;

FTDIDeviceWrapper::FTDIDeviceWrapper() : FTDIDeviceWrapper(IFtdiPlatform::App())
{
}

FTDIDeviceWrapper::FTDIDeviceWrapper(IFtdiPlatform* platform)
    : platform_(platform != nullptr ? platform : IFtdiPlatform::App())
{
}

int FTDIDeviceWrapper::ReEnumerateDevices()
{
    int count = 0;
    // A failed listing and a negative count both become 0, so the caller's loop simply does not
    // run.
    if (platform_->ListDevices(&count) != kFtOk || count < 0)
        return 0;
    return count;
}

bool FTDIDeviceWrapper::GetDeviceNameAndSerial(int index, char* name, char* serial)
{
    char serialText[Platform::kFtSerialSize] = "";
    char description[Platform::kFtDescriptionSize] = "";
    // Reading into locals leaves the caller's buffers untouched on failure. The layer takes the
    // serial first, while this method takes the name first.
    if (platform_->GetDeviceInfoByIndex(index, serialText, description) != kFtOk)
        return false;
    TransportText::CopyCaller(name, description);
    TransportText::CopyCaller(serial, serialText);
    return true;
}

IFTDIDevice* FTDIDeviceWrapper::CreateFTDIDevice(int index, char* name, char* serial)
{
    FtHandle handle = kNoFtHandle;
    if (platform_->Open(index, &handle) != kFtOk)
        return nullptr;
    // The new device takes over the handle and closes it through the same layer that opened it.
    return new FTDIDevice(handle, name, serial, platform_);
}

} // namespace VexaCore
