#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IVexaCamera;

// What the facade's per-camera calls need of the cameras: counts, and a camera found by its
// handle and handed out locked. Implemented by every camera manager and by the registry's
// face over the four of them. Never deleted through this interface.
class VEXA_API IVexaCameraManager
{
public:
    // The number of connected cameras.
    virtual int NmrCamera() = 0;
    // The connected camera (or, failing that, the quick-connect placeholder) with the handle,
    // locked with its camera lock; null when there is none. Suspended cameras are not found.
    virtual IVexaCamera* LockCamera(void* handle) = 0;
    // Unlocks a camera LockCamera answered; false for null.
    virtual bool ReleaseCamera(IVexaCamera* camera) = 0;
    // True when a connected camera has the handle.
    virtual bool CameraConnected(void* handle) = 0;
    // The number of suspended (disconnected but not unplugged) cameras.
    virtual int NmrSuspendedCamera() = 0;

protected:
    ~IVexaCameraManager() = default;
};

}   // namespace VexaCore
