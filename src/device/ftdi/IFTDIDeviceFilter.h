#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Picks the FTDI devices a manager hands on, by their description. Owned by whoever built it;
// the manager borrows it.
class VEXA_API IFTDIDeviceFilter
{
public:
    // True when text, within length characters, is allowed; an empty text never is.
    virtual bool IsAllowed(const char* text, int length) = 0;
    // Measures text and asks the first form.
    bool IsAllowed(const char* text);

protected:
    ~IFTDIDeviceFilter() = default;
};

} // namespace VexaCore
