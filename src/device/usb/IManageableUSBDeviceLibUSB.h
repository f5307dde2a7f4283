#pragma once

#include <libusb.h>

#include "VexaExport.h"
#include "device/usb/IManageableUSBDevice.h"

namespace VexaCore {

// A manageable device of the exported USB device layer over libusb.
class VEXA_API IManageableUSBDeviceLibUSB : public IManageableUSBDevice
{
public:
    virtual libusb_device* LibUSBDevice() = 0;
    // Null once shut down.
    virtual libusb_device_handle* LibUSBDeviceHandle() = 0;

protected:
    ~IManageableUSBDeviceLibUSB() = default;
};

} // namespace VexaCore
