#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFTDIDeviceListener;

// Turns the machine's FTDI devices into AddDevice and RemoveDevice calls to its listeners.
class VEXA_API IFTDIDeviceManager
{
public:
    // Lists again when the USB change detector's count moved since the last listing.
    virtual void Cycle() = 0;
    // How many listings changed the set of devices; does not cycle.
    virtual int DeviceUpdateCount() = 0;
    virtual void AddListener(IFTDIDeviceListener* listener) = 0;

protected:
    ~IFTDIDeviceManager() = default;
};

} // namespace VexaCore
