#pragma once

#include "VexaExport.h"
#include "camera/control/IVexaCameraControl.h"

namespace VexaCore {

class IVexaCameraExposureDetails;

// The sensor commands through which a camera's exposure code drives its sensor: clear it before
// an exposure, start a manual exposure, send the read-out command that ends an exposure, and
// clean up after a cancelled download. Owned by the camera, borrowed by its exposure control
// and exposure thread.
class VEXA_API IManagableVexaCameraControl : public IVexaCameraControl
{
public:
    virtual void ShutdownThreadBasedObjects() = 0;
    // dark: the exposure settings' dark mode.
    virtual bool StartManualExposure(bool dark) = 0;
    virtual void ClearCCD(bool dark) = 0;
    // exposureTime in ms, or in µs for a micro exposure. details is borrowed for the call.
    virtual bool SendReadCCD(IVexaCameraExposureDetails* details, float exposureTime,
                             bool isBiasFrame, bool isMicroExposure, bool isOverlapped,
                             bool isAwaitingTrigger) = 0;
    virtual void CleanUpAfterCancel() = 0;
};

}   // namespace VexaCore
