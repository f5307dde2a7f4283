#pragma once

#include "VexaExport.h"
#include "core/CorvanTypes.h"
#include "core/deferred/ISmartHandler.h"

namespace VexaCore {

class IVexaCamera;
class VexaCameraBase;

// Keeps a camera from finishing its destruction while the holder waits on its connection state.
// Take it while the camera lock is held (so the camera cannot be deleted before the hold
// counts), then wait on State() with the camera lock released. The camera's destruction, once
// its parts are gone, signals the state every 10 ms until every hold has been given up, so a
// holder's wait always returns; giving a hold up takes only the camera's leaf hold mutex (no
// camera or I/O lock). A camera that is no camera base gives an empty hold, whose State() is
// null.
class VEXA_API CameraStateHold
{
public:
    explicit CameraStateHold(IVexaCamera* camera);
    ~CameraStateHold();
    CameraStateHold(const CameraStateHold&) = delete;
    CameraStateHold& operator=(const CameraStateHold&) = delete;

    // The camera's connection-state holder, valid while the hold lives; null for an empty hold.
    ISmartHandler<CORVANCONNECTIONSTATE>* State() const;
    bool IsEmpty() const { return camera_ == nullptr; }

private:
    VexaCameraBase* camera_;
};

}   // namespace VexaCore
