/*
 * Answers every id with a refusal and keeps no state, so one instance can serve several cameras.
 */
#include "camera/options/CameraSpecificOptionsEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

// constinit makes the build fail if this ever needs run-time initialisation, so other static
// constructors can use it at any time.
constinit CameraSpecificOptionsEmpty CameraSpecificOptionsEmpty::App;

bool CameraSpecificOptionsEmpty::HasCameraSpecificOption(uint16_t)
{
    return false;
}

int CameraSpecificOptionsEmpty::GetData(uint16_t, uint8_t*, int, int& outLength)
{
    outLength = 0;
    return ControlResult::BadArgument;
}

int CameraSpecificOptionsEmpty::SetData(uint16_t, const uint8_t*, int)
{
    return ControlResult::BadArgument;
}

bool CameraSpecificOptionsEmpty::GetOptionValue(uint16_t, bool& value)
{
    value = false;
    return false;
}

}   // namespace VexaCore
