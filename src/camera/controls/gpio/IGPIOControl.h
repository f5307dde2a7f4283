#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's general-purpose I/O lines. Results as for every control. The camera owns its
// control and deletes it through IDisposable.
class VEXA_API IGPIOControl : public IDisposable
{
public:
    virtual bool HasGPIO() const = 0;
    // The direction mask and the line values.
    virtual int GetGpioInformation(int* directions, int* values) = 0;
    virtual int SetGpioDirection(int mask) = 0;
    virtual int SetGpioValues(int values) = 0;
};

}   // namespace VexaCore
