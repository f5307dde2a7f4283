#pragma once

#include <vector>

#include "VexaExport.h"

namespace VexaCore {

// A time stamp as readers see it (the exposure start and end times handed to hosts). Readers on
// other threads read without a lock; a torn read gives at worst a wrong millisecond.
class VEXA_API IVexaTime
{
public:
    virtual ~IVexaTime() = default;
    // Milliseconds from the stamp to now; 0 for a stamp never set, negative for one ahead.
    virtual int EllapsedMS() const = 0;
    // The 20-byte serialised form, rebuilt on each call; valid until the next call on the stamp.
    virtual const std::vector<char>* GetBytes() const = 0;
    // "YYYY-MM-DD hh:mm:ss" (UTC) in the stamp's own buffer.
    virtual char* Print() const = 0;
    virtual int MSPart() const = 0;
};

} // namespace VexaCore
