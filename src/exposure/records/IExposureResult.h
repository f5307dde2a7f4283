#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The outcome of one download. The download fills it on the exposure thread; nobody deletes
// through this view, so its destructor is protected and not virtual.
class VEXA_API IExposureResult
{
public:
    virtual bool Success() const = 0;
    // The camera had no exposure to download.
    virtual bool NoExposure() const = 0;
    virtual bool IsStillConnected() const = 0;
    virtual bool IsHiRes() const = 0;
    // The camera was awaiting a trigger that never came.
    virtual bool AwaitingTriggerError() const = 0;
    // The black level could not be adjusted and should be tried again.
    virtual bool BlackLevelAdjustmentError() const = 0;

protected:
    ~IExposureResult() = default;
};

}   // namespace VexaCore
