#pragma once

#include "VexaExport.h"
#include "core/containers/IVexaList.h"

namespace VexaCore {

class IUSB1Device;

// Lists the legacy library's cameras. Never deleted through this interface.
class VEXA_API IUSB1DeviceLister
{
public:
    // True when the USB change detector has counted a change since the last listing.
    virtual bool NeedsRefresh() = 0;
    // The cameras known now, owned by the lister; valid until FreeDevices, which follows every
    // ObtainDevices before the next listing.
    virtual IVexaList<IUSB1Device*>* ObtainDevices() = 0;
    virtual void FreeDevices() = 0;

protected:
    ~IUSB1DeviceLister() = default;
};

} // namespace VexaCore
