#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's guide port. Directions are 0 to 3; the guide state is -1 when idle, the direction
// being guided otherwise. Results as for every control. The camera owns its control and deletes
// it through IDisposable.
class VEXA_API IGuidingControl : public IDisposable
{
public:
    virtual int Guide(int direction) = 0;
    // Drives the port's lines directly.
    virtual int GuidePort(int bits) = 0;
    virtual int PulseGuide(int direction, int milliseconds) = 0;
    virtual int StopGuiding() = 0;
    virtual bool HasGuidePort() const = 0;
    virtual int GetGuideState() const = 0;
    virtual void SetGuideState(int state) = 0;
};

}   // namespace VexaCore
