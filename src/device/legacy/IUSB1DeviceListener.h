#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IUSB1Device;

// Told by the legacy device manager about cameras that arrive and leave. Never deleted through
// this interface.
class VEXA_API IUSB1DeviceListener
{
public:
    // True when the listener takes the camera and becomes its user; the manager then offers it
    // to no later listener.
    virtual bool AddDevice(IUSB1Device* device) = 0;
    // The camera has gone; the listener drops its pointer now, the object is deleted after.
    // The answer is not used.
    virtual bool RemoveDevice(IUSB1Device* device) = 0;

protected:
    ~IUSB1DeviceListener() = default;
};

} // namespace VexaCore
