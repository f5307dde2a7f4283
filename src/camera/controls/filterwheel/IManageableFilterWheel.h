#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/IFilterWheel.h"

namespace VexaCore {

// The filter wheel as its camera drives it: the wheel's polling thread starts (StartUpdating),
// pauses, resumes and stops here. Only the owning camera calls these.
class VEXA_API IManageableFilterWheel : public IFilterWheel
{
public:
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Shutdown(bool wait) = 0;
    virtual void WaitForShutdown() = 0;
    virtual void StartUpdating() = 0;
};

}   // namespace VexaCore
