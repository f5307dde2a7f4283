#pragma once

#include "VexaExport.h"
#include "core/containers/IVexaList.h"

namespace VexaCore {

class ILibUSBDevice;

// Lists the system's libusb devices. Never deleted through this interface.
class VEXA_API ILibUSBDeviceLister
{
public:
    // True when the USB change detector has counted a change since the last listing.
    virtual bool NeedsRefresh() = 0;
    // The devices present now, owned by the lister; valid until FreeDevices, which follows every
    // ObtainDevices before the next listing.
    virtual IVexaList<ILibUSBDevice*>* ObtainDevices() = 0;
    virtual void FreeDevices() = 0;

protected:
    ~ILibUSBDeviceLister() = default;
};

} // namespace VexaCore
