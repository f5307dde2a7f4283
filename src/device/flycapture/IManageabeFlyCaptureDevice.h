#pragma once

#include "VexaExport.h"
#include "device/flycapture/IFlyCaptureDevice.h"

namespace VexaCore {

// The lister's side of a FlyCapture device. The wrapper makes devices of a type of its own, so
// the lister that obtained one deletes it through this interface.
class VEXA_API IManageabeFlyCaptureDevice : public IFlyCaptureDevice
{
public:
    // Closes the camera before the lister lets it go.
    virtual void Shutdown() = 0;
    virtual ~IManageabeFlyCaptureDevice() = default;
};

} // namespace VexaCore
