#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Picks the HID devices a manager hands on, by their hardware-ID text. Owned by whoever built
// it; the manager borrows it.
class VEXA_API IHIDDeviceFilter
{
public:
    // True when text, within length characters, is allowed; an empty text never is.
    virtual bool IsAllowed(const char* text, int length) = 0;
    // Measures text and asks the first form.
    bool IsAllowed(const char* text);

protected:
    ~IHIDDeviceFilter() = default;
};

} // namespace VexaCore
