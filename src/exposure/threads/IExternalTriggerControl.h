#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The external-trigger side of an exposure thread: arm makes the next exposures wait for the
// camera's trigger input, disarm returns to exposures started by the host. Each answers
// whether it took. The thread implements it; whoever drives it (the E2V options) borrows it.
class VEXA_API IExternalTriggerControl
{
public:
    virtual bool ArmExternalTrigger() = 0;
    virtual bool DisarmExternalTrigger() = 0;

protected:
    ~IExternalTriggerControl() = default;
};

}   // namespace VexaCore
