#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Hands out opaque camera handles. The registry's generator is shared by pointer with its
// camera managers (and the wheel and test-bench managers), which borrow it. Never deleted
// through this interface.
class VEXA_API ICorvanHandleGenerator
{
public:
    // A handle no earlier call of this generator answered.
    virtual void* GetNext() = 0;

protected:
    ~ICorvanHandleGenerator() = default;
};

}   // namespace VexaCore
