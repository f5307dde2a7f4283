/*
 * Reports that nothing was sent, with no side effects.
 */
#include "camera/options/CameraSpecificOptionsSenderEmpty.h"

namespace VexaCore {

bool CameraSpecificOptionsSenderEmpty::SendSettings()
{
    return false;
}

}   // namespace VexaCore
