#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFTDIDevice;

// Told by the FTDI device manager of every device it finds and of every one that vanished.
// The device stays the manager's (unless the manager was told to keep removed devices alive,
// when the listener that stored it owns it after RemoveDevice).
class VEXA_API IFTDIDeviceListener
{
public:
    virtual void AddDevice(IFTDIDevice* device) = 0;
    // The object still lives while listeners are told.
    virtual void RemoveDevice(IFTDIDevice* device) = 0;

protected:
    ~IFTDIDeviceListener() = default;
};

} // namespace VexaCore
