#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's mechanical shutter. Results as for every control. The camera owns its control and
// deletes it through IDisposable.
class VEXA_API IShutterControl : public IDisposable
{
public:
    virtual bool CanControlShutter() const = 0;
    virtual int OpenShutter() = 0;
    virtual int CloseShutter() = 0;
    virtual bool CanSetShutterSpeed() const = 0;
    // -1 when the speed cannot be read.
    virtual int GetShutterSpeed() const = 0;
    virtual int SetShutterSpeed(int speed) = 0;
};

}   // namespace VexaCore
