#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Sends a camera's option settings in one go. Defined for hosts; nothing in the library uses
// it. Never deleted through this interface.
class VEXA_API ICameraSpecificOptionsSender
{
public:
    virtual bool SendSettings() = 0;

protected:
    ~ICameraSpecificOptionsSender() = default;
};

}   // namespace VexaCore
