#pragma once

#include "VexaExport.h"
#include "platform/flycapture/Error.h"

namespace VexaCore {

// Stores the error's type in *type (when type is not null) and answers whether it is 0,
// success.
VEXA_API bool FlyCaptureErrorToResult(const FlyCapture2::Error& error, int* type);

} // namespace VexaCore
