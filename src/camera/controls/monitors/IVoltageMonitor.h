#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// The camera's supply voltage. The camera owns its monitor and deletes it through IDisposable.
class VEXA_API IVoltageMonitor : public IDisposable
{
public:
    virtual bool HasVoltageMonitor() = 0;
    // True with the volts read; false when the camera could not tell.
    virtual bool GetVoltage(float* volts) = 0;
};

}   // namespace VexaCore
