#pragma once

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// An on/off option; its block is one byte.
class VEXA_API ICameraSpecificOptionBool : public ICameraSpecificOption
{
public:
    virtual bool GetValue() const = 0;
};

}   // namespace VexaCore
