#pragma once

#include "VexaExport.h"

namespace VexaCore {

// An object that others lock from outside (the external filter wheels, from LockFW to
// ReleaseFW). Never deleted through this interface.
class VEXA_API ILockable
{
public:
    virtual void Lock() = 0;
    virtual void UnLock() = 0;

protected:
    ~ILockable() = default;
};

} // namespace VexaCore
