#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Lists the exported USB device layer's devices when the USB change detector's count moved.
class VEXA_API IUSBDeviceManager
{
public:
    virtual void Cycle() = 0;

protected:
    ~IUSBDeviceManager() = default;
};

} // namespace VexaCore
