#pragma once

#include "VexaExport.h"
#include "device/legacy/IUSB1Device.h"

namespace VexaCore {

// The lister's side of a legacy camera. Never deleted through this interface.
class VEXA_API IManageabeUSB1Device : public IUSB1Device
{
public:
    // Closes the camera before the lister lets it go.
    virtual void Shutdown() = 0;
    // The library's index of the camera from now on.
    virtual void SetIndex(int index) = 0;

protected:
    ~IManageabeUSB1Device() = default;
};

} // namespace VexaCore
