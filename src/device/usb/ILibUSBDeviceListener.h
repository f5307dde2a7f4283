#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ILibUSBDevice;

// Told by a libusb device manager about devices that arrive and leave. Never deleted through
// this interface.
class VEXA_API ILibUSBDeviceListener
{
public:
    // True when the listener takes the device and becomes its user; the manager then offers it
    // to no later listener.
    virtual bool AddDevice(ILibUSBDevice* device) = 0;
    // The device has gone; the listener drops its pointer now, the object is deleted after.
    // The answer is not used.
    virtual bool RemoveDevice(ILibUSBDevice* device) = 0;

protected:
    ~ILibUSBDeviceListener() = default;
};

} // namespace VexaCore
