#pragma once

#include "VexaExport.h"
#include "remote/devices/ISkyloDevice.h"

namespace VexaCore {

// The lister's side of a remote camera. Never deleted through this interface.
class VEXA_API IManageabeSkyloDevice : public ISkyloDevice
{
public:
    // Closes the camera before the lister lets it go.
    virtual void Shutdown() = 0;
    // The remote index that Open connects from now on.
    virtual void SetIndex(int index) = 0;

protected:
    ~IManageabeSkyloDevice() = default;
};

}   // namespace VexaCore
