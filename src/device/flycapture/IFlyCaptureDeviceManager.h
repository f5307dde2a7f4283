#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFlyCaptureDeviceListener;

// Turns listings of FlyCapture cameras into arrivals and removals for its listeners, while
// enumeration is allowed. Never deleted through this interface; its owner serialises every
// call.
class VEXA_API IFlyCaptureDeviceManager
{
public:
    // Allows or forbids enumeration; allowing lists at once.
    virtual void Allow(bool allowed) = 0;
    // Lists and diffs (nothing while forbidden); with onlyIfChanged, only when the lister
    // reports a change.
    virtual void Cycle(bool onlyIfChanged) = 0;
    // How many cycles changed the device set (does not cycle).
    virtual int DeviceUpdateCount() = 0;
    // Appends a listener; with cycleNow, lists at once (also without a change).
    virtual void AddListener(IFlyCaptureDeviceListener* listener, bool cycleNow) = 0;

protected:
    ~IFlyCaptureDeviceManager() = default;
};

} // namespace VexaCore
