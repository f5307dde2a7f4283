#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IHIDDevice;

// Told by the HID device manager of every device it finds and of every one that vanished.
// The device stays the manager's (unless the manager was told to keep removed devices alive,
// when the listener that stored it owns it after RemoveDevice).
class VEXA_API IHIDDeviceListener
{
public:
    virtual void AddDevice(IHIDDevice* device) = 0;
    // The object still lives while listeners are told.
    virtual void RemoveDevice(IHIDDevice* device) = 0;

protected:
    ~IHIDDeviceListener() = default;
};

} // namespace VexaCore
