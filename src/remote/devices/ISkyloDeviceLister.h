#pragma once

#include "VexaExport.h"
#include "core/containers/IVexaList.h"

namespace VexaCore {

class ISkyloDevice;

// Lists the cameras behind the remote camera service. Never deleted through this interface.
class VEXA_API ISkyloDeviceLister
{
public:
    // True when the service's device count has moved since the last listing.
    virtual bool NeedsRefresh() = 0;
    // The cameras present now, owned by the lister; valid until the next call. FreeDevices
    // follows every ObtainDevices before the next listing.
    virtual IVexaList<ISkyloDevice*>* ObtainDevices() = 0;
    // Closes and deletes the cameras that the last listing let go.
    virtual void FreeDevices() = 0;

protected:
    ~ISkyloDeviceLister() = default;
};

}   // namespace VexaCore
