#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ILibUSBDeviceListener;

// Turns listings into arrivals and removals for its listeners. Never deleted through this
// interface; its owner serialises every call.
class VEXA_API ILibUSBDeviceManager
{
public:
    // Lists and diffs; with onlyIfChanged, only when the lister reports a change.
    virtual void Cycle(bool onlyIfChanged) = 0;
    // Cycles when something changed, then answers how many cycles changed the device set.
    virtual int DeviceUpdateCount() = 0;
    // Appends a listener; with cycleNow, lists at once (also without a change).
    virtual void AddListener(ILibUSBDeviceListener* listener, bool cycleNow) = 0;

protected:
    ~ILibUSBDeviceManager() = default;
};

} // namespace VexaCore
