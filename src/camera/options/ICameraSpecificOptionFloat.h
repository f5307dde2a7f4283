#pragma once

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOption.h"

namespace VexaCore {

// A floating-point option. No camera offers one yet; the interface is kept for hosts.
class VEXA_API ICameraSpecificOptionFloat : public ICameraSpecificOption
{
public:
    virtual float GetValue() const = 0;
};

}   // namespace VexaCore
