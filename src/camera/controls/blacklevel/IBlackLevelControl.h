#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"
#include "core/events/IEventHandler.h"

namespace VexaCore {

// The automatic black level: whether the exposure control may adjust the read-out offset after
// each download, and the level it aims at. The facade sets it under the camera lock; the
// exposure thread reads it without a lock (a read may see the old or the new value). The
// camera owns its control and deletes it through IDisposable.
class VEXA_API IBlackLevelControl : public IDisposable
{
public:
    // 0, or 5 where the camera cannot adjust its black level.
    virtual int SetAllowAdjustment(bool allow) = 0;
    virtual bool GetAllowAdjustment() const = 0;
    virtual void SetBlackLevelOptimum(int optimum) = 0;
    virtual int GetBlackLevelOptimum() const = 0;
    // Raised on the setter's thread when the allow flag changes.
    virtual IEventHandler* Updated() = 0;
};

}   // namespace VexaCore
