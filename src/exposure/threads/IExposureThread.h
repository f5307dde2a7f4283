#pragma once

#include "VexaExport.h"
#include "exposure/threads/IExposureInfo.h"

namespace VexaCore {

class IVexaCameraExposureDetails;
class IWindowMessage;

// The control side of an exposure thread, called from callers' threads under the camera lock.
class VEXA_API IExposureThread : public IExposureInfo
{
public:
    // Requests an exposure of the given length with a snapshot of details. True only when the
    // thread took the request (it was Idle, or became Idle in time); false when an exposure
    // runs, and then nothing changes. A taken start moves the state to Waiting on the caller's
    // thread; the cycle runs on the thread.
    virtual bool StartExposure(IVexaCameraExposureDetails* details, float seconds,
                               bool awaitingTrigger, bool overlapped) = 0;
    // Any state but Idle goes through Aborting back to Idle, without an image.
    virtual bool CancelExposure() = 0;
    virtual void SetPriority(int priority) = 0;
    virtual bool IsPerforming() = 0;
    // The exposure-ready notification this thread fires; borrowed.
    virtual IWindowMessage* GetWindowMessage() = 0;
};

}   // namespace VexaCore
