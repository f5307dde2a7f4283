#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ISkyloDevice;

// Told by the remote device manager about cameras that arrive and leave. Never deleted through
// this interface.
class VEXA_API ISkyloDeviceListener
{
public:
    // True when the listener takes the camera and becomes its user; the manager then offers it
    // to no later listener.
    virtual bool AddDevice(ISkyloDevice* device) = 0;
    // The camera has gone; the listener drops its pointer now, the object is deleted after.
    // The answer is not used.
    virtual bool RemoveDevice(ISkyloDevice* device) = 0;

protected:
    ~ISkyloDeviceListener() = default;
};

}   // namespace VexaCore
