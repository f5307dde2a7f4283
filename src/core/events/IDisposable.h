#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Root of every component that one object creates and another deletes: the owner deletes
// through this interface, so the destructor is the one operation and it is virtual.
class VEXA_API IDisposable
{
public:
    virtual ~IDisposable() = default;
};

} // namespace VexaCore
