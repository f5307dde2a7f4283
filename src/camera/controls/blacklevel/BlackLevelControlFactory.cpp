/*
 * Maps a camera type to a newly allocated black-level control; a type without a match gets the
 * standard one, not null.
 */
#include "camera/controls/blacklevel/BlackLevelControlFactory.h"

#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"

namespace VexaCore {

IBlackLevelControl* BlackLevelControlFactory::Create(VexaCameraType type)
{
    if (type == VexaCameraType::CameraTypeBrivo)
        return new BlackLevelControlBrivo();
    return new BlackLevelControlStandard();
}

}   // namespace VexaCore
