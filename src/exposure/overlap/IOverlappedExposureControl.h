#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// The overlap mode of a camera that can integrate the next exposure while the previous image
// is read out. The host chooses the mode through the facade (under the camera lock); the
// control keeps it pending and the exposure thread sends it at the start of the next exposure
// (inside its init task, under the camera I/O lock), only when it changed. The camera owns its
// control and deletes it through IDisposable.
class VEXA_API IOverlappedExposureControl : public IDisposable
{
public:
    virtual void SetNone() = 0;
    virtual void SetNormal(float ms) = 0;
    virtual void SetShort(int lines) = 0;
    // Sends a pending change; nothing when there is none.
    virtual void SendToCamera() = 0;
    // The camera's current gap in milliseconds.
    virtual float GetShortGap() = 0;
    virtual bool HasOverlappedExposure(bool* out) = 0;
};

}   // namespace VexaCore
