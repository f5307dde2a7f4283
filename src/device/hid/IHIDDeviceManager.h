#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IHIDDeviceListener;

// Turns the machine's HID devices into AddDevice and RemoveDevice calls to its listeners.
class VEXA_API IHIDDeviceManager
{
public:
    // Lists again when the USB change detector's count moved since the last listing.
    virtual void Cycle() = 0;
    // How many listings changed the set of devices; does not cycle.
    virtual int DeviceUpdateCount() = 0;
    virtual void AddListener(IHIDDeviceListener* listener) = 0;

protected:
    ~IHIDDeviceManager() = default;
};

} // namespace VexaCore
