#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Hands out the ids of the exported USB device layer's devices.
class VEXA_API IUSBIDCounter
{
public:
    virtual int GetNextID() = 0;

protected:
    ~IUSBIDCounter() = default;
};

} // namespace VexaCore
