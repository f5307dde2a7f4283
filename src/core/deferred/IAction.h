#pragma once

#include "VexaExport.h"

namespace VexaCore {

// A deferred call without a result. Whoever builds one owns it, or hands it to an executor to
// delete after the call.
class VEXA_API IAction
{
public:
    virtual ~IAction() = default;
    virtual void Invoke() = 0;
};

} // namespace VexaCore
