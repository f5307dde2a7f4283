#pragma once

#include "VexaExport.h"
#include "camera/IVexaCamera.h"

namespace VexaCore {

// The camera as its manager sees it: the camera interface plus locking, suspending, resuming,
// shutting down and marking the connection state.
//
// The camera lock serialises the facade's per-camera calls: the manager takes it (Lock) while it
// finds the camera and the caller releases it (UnLock) when its call is done. It is taken before
// the camera I/O lock and every transport lock.
class VEXA_API IVexaCameraEditor : public IVexaCamera
{
public:
    // Stops the camera's threads; the camera is deleted afterwards.
    virtual void Shutdown() = 0;
    // The device went away but may come back: the threads pause.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    virtual void SetConnectionState(CORVANCONNECTIONSTATE state) = 0;
    // The transport device object behind the camera (borrowed; its type depends on the family).
    virtual void* Device() = 0;
};

}   // namespace VexaCore
