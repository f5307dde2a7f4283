/*
 * Splits a FlyCapture2 error into a success flag and an optional type.
 */
#include "device/flycapture/FlyCaptureErrorToResult.h"

namespace VexaCore {

bool FlyCaptureErrorToResult(const FlyCapture2::Error& error, int* type)
{
    if (type != nullptr)
        *type = error.GetType();
    return error.GetType() == 0;
}

} // namespace VexaCore
