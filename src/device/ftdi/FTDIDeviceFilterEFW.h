#pragma once

#include "VexaExport.h"
#include "device/ftdi/FTDIDeviceFilter.h"

namespace VexaCore {

// The filter of the serial filter wheel: "Vexa Filter Wheel".
class VEXA_API FTDIDeviceFilterEFW : public FTDIDeviceFilter
{
public:
    FTDIDeviceFilterEFW();
};

} // namespace VexaCore
