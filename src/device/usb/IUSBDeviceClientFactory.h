#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IManageableUSBDeviceLibUSB;
class IUSBDevice;

// The host's side of USBDeviceManagerLibUSB: which devices it wants, and what becomes of them.
class VEXA_API IUSBDeviceClientFactory
{
public:
    // True when the device is wanted; may fill name, a zeroed buffer of 100 characters (the
    // manager terminates it at its last character).
    virtual bool IsAllowed(int vendorID, int productID, char* name) = 0;
    // A device just opened; true when the host keeps it. The manager still owns it.
    virtual bool AddDevice(IManageableUSBDeviceLibUSB* device) = 0;
    // A device that vanished. It is shut down right after, and lives (answering false) until
    // the manager is destroyed.
    virtual void RemoveDevice(IUSBDevice* device) = 0;

protected:
    ~IUSBDeviceClientFactory() = default;
};

} // namespace VexaCore
