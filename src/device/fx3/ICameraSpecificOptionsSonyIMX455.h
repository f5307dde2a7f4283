#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The part of the IMX455 camera's option set that its register set-up reads: the sensor's
// analogue gain registers depend on the custom gain. Declared with the device layer so that the
// set-up needs nothing from the camera layer; the camera's option set implements it and owns
// itself. Never deleted through this interface.
class VEXA_API ICameraSpecificOptionsSonyIMX455
{
public:
    // The current value of the custom gain option (id 5).
    virtual uint16_t CustomGainValue() = 0;

protected:
    ~ICameraSpecificOptionsSonyIMX455() = default;
};

}   // namespace VexaCore
