#pragma once

#include "VexaExport.h"
#include "device/usb/IUSBDevice.h"

namespace VexaCore {

// The manager's view of a device of the exported USB device layer.
class VEXA_API IManageableUSBDevice : public IUSBDevice
{
public:
    // Closes the handle and gives up the libusb reference; every later I/O fails.
    virtual void Shutdown() = 0;
    virtual bool IsPresent() = 0;
    virtual void SetPresent(bool present) = 0;

protected:
    ~IManageableUSBDevice() = default;
};

} // namespace VexaCore
