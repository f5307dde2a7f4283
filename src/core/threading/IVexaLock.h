#pragma once

#include "VexaExport.h"

namespace VexaCore {

// A lock reached through an interface. A lock is never deleted through it, so its destructor
// is protected and not virtual.
class VEXA_API IVexaLock
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool TryLock() = 0;

protected:
    ~IVexaLock() = default;
};

} // namespace VexaCore
