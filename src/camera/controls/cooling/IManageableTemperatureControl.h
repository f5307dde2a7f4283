#pragma once

#include "VexaExport.h"
#include "camera/controls/cooling/ITemperatureControl.h"

namespace VexaCore {

// The cooling control as its camera drives it: the control's own thread is stopped, paused and
// resumed here. Only the owning camera calls these.
class VEXA_API IManageableTemperatureControl : public ITemperatureControl
{
public:
    virtual void Shutdown(bool wait) = 0;
    virtual void WaitForShudown() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
};

}   // namespace VexaCore
