#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IUSB1DeviceListener;

// Turns listings of legacy cameras into arrivals and removals for its listeners. Never deleted
// through this interface; its owner serialises every call.
class VEXA_API IUSB1DeviceManager
{
public:
    // Lists and diffs; with onlyIfChanged, only when the lister reports a change.
    virtual void Cycle(bool onlyIfChanged) = 0;
    // How many cycles changed the device set (does not cycle).
    virtual int DeviceUpdateCount() = 0;
    // Appends a listener; with cycleNow, lists at once (also without a change).
    virtual void AddListener(IUSB1DeviceListener* listener, bool cycleNow) = 0;

protected:
    ~IUSB1DeviceManager() = default;
};

} // namespace VexaCore
