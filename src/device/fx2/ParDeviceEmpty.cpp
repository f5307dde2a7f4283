/*
 * Touches no hardware and keeps no state; the buffer handed to In stays unwritten, so callers must
 * go by the result.
 */
#include "device/fx2/ParDeviceEmpty.h"

namespace VexaCore {

bool ParDeviceEmpty::Init(int)
{
    return false;
}

bool ParDeviceEmpty::InitUsingArray(ParModeInitDataType)
{
    return false;
}

bool ParDeviceEmpty::Out(const unsigned char*, unsigned int, bool)
{
    return false;
}

bool ParDeviceEmpty::In(unsigned char*, unsigned int)
{
    return false;
}

bool ParDeviceEmpty::SetTimeout(unsigned short)
{
    return false;
}

} // namespace VexaCore
