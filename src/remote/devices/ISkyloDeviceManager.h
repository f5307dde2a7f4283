#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ISkyloDeviceListener;

// Turns listings of remote cameras into arrivals and removals for its listeners. Never deleted
// through this interface; its owner serialises every call.
class VEXA_API ISkyloDeviceManager
{
public:
    // Lists and diffs; with onlyIfNeeded, only when the lister needs a refresh.
    virtual void Cycle(bool onlyIfNeeded) = 0;
    // Cycles when the lister needs a refresh, then answers how many cycles changed the
    // device set.
    virtual int DeviceUpdateCount() = 0;
    // Appends a listener; with cycleNow, lists at once (also without a change).
    virtual void AddListener(ISkyloDeviceListener* listener, bool cycleNow) = 0;

protected:
    ~ISkyloDeviceManager() = default;
};

}   // namespace VexaCore
