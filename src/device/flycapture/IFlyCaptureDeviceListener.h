#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFlyCaptureDevice;

// Told by the FlyCapture device manager about cameras that arrive and leave. Never deleted
// through this interface.
class VEXA_API IFlyCaptureDeviceListener
{
public:
    // True when the listener takes the camera and becomes its user; the manager then offers it
    // to no later listener.
    virtual bool AddDevice(IFlyCaptureDevice* device) = 0;
    // The camera has gone; the listener drops its pointer now, the object is deleted after.
    // The answer is not used.
    virtual bool RemoveDevice(IFlyCaptureDevice* device) = 0;

protected:
    ~IFlyCaptureDeviceListener() = default;
};

} // namespace VexaCore
