#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// The camera's pre-charge level. The camera owns its monitor and deletes it through IDisposable.
class VEXA_API IPrechargeMonitor : public IDisposable
{
public:
    virtual bool HasPrechargeMonitor() = 0;
    // True with the raw value read; false when the camera could not tell.
    virtual bool GetPrecharge(int* value) = 0;
};

}   // namespace VexaCore
