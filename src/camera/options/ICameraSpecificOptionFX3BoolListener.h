#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Told by an FX3 on/off option after each successful write, with the value read back, on the
// writer's thread. Borrowed by the option; never deleted through this interface.
class VEXA_API ICameraSpecificOptionFX3BoolListener
{
public:
    virtual void OnValueChanged(bool value) = 0;

protected:
    ~ICameraSpecificOptionFX3BoolListener() = default;
};

}   // namespace VexaCore
