#pragma once

#include "VexaExport.h"
#include "device/flycapture/IFlyCaptureWrapper.h"

namespace VexaCore {

// The host's and the facade's side of the FlyCapture bus. Never deleted through this
// interface.
class VEXA_API IFlyCaptureWrapperManager : public IFlyCaptureWrapper
{
public:
    // Lets the bus manager go; the next Init makes a new one.
    virtual void Shutdown() = 0;

protected:
    ~IFlyCaptureWrapperManager() = default;
};

} // namespace VexaCore
