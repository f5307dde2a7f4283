#pragma once

#include "VexaExport.h"
#include "core/containers/IVexaList.h"

namespace VexaCore {

class IFlyCaptureDevice;

// Lists the FlyCapture cameras. Never deleted through this interface.
class VEXA_API IFlyCaptureDeviceLister
{
public:
    // True when the USB change detector has counted a change since the last listing.
    virtual bool NeedsRefresh() = 0;
    // The cameras known now, owned by the lister; valid until FreeDevices, which follows every
    // ObtainDevices before the next listing.
    virtual IVexaList<IFlyCaptureDevice*>* ObtainDevices() = 0;
    virtual void FreeDevices() = 0;

protected:
    ~IFlyCaptureDeviceLister() = default;
};

} // namespace VexaCore
