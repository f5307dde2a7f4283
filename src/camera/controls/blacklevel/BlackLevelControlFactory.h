#pragma once

#include "VexaExport.h"
#include "device/VexaCameraType.h"

namespace VexaCore {

class IBlackLevelControl;

// Builds the black-level control of a camera family.
class VEXA_API BlackLevelControlFactory
{
public:
    // A new BlackLevelControlBrivo for CameraTypeBrivo, a new BlackLevelControlStandard for every
    // other value. The caller owns the result.
    static IBlackLevelControl* Create(VexaCameraType type);
};

}   // namespace VexaCore
