/*
 * Counts itself on the camera from constructor to destructor, which keeps WaitForStateHolds
 * looping until then.
 */
#include "camera/base/CameraStateHold.h"

#include "camera/base/VexaCameraBase.h"

namespace VexaCore {

// The cast gives null for a null camera as well, so that hold is empty too.
CameraStateHold::CameraStateHold(IVexaCamera* camera)
    : camera_(dynamic_cast<VexaCameraBase*>(camera))
{
    if (camera_ != nullptr)
        camera_->AddStateHold();
}

CameraStateHold::~CameraStateHold()
{
    if (camera_ != nullptr)
        camera_->ReleaseStateHold();
}

ISmartHandler<CORVANCONNECTIONSTATE>* CameraStateHold::State() const
{
    return camera_ == nullptr ? nullptr : camera_->ConnectionState();
}

}   // namespace VexaCore
