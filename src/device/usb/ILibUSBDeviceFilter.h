#pragma once

#include "VexaExport.h"
#include "device/usb/VexaUSBDeviceType.h"

namespace VexaCore {

// Decides whether a USB device is one of the system's and what it is.
class VEXA_API ILibUSBDeviceFilter
{
public:
    // The caller passes a name buffer of at least 100 characters. True with the model's display
    // name and device type for an allowed device; false with USBDeviceTypeUnknown and an empty
    // name otherwise. Does not change the filter.
    virtual bool IsAllowed(int vendorID, int productID, char* name,
                           VexaUSBDeviceType* type) const = 0;

protected:
    ~ILibUSBDeviceFilter() = default;
};

} // namespace VexaCore
