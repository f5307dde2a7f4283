#pragma once

#include <atomic>

#include "VexaExport.h"

namespace VexaCore {

// Process-wide switch, off at load. The FX2 image download sets it around one parallel-bus read
// so that the libusb layer logs the timing of each step of the bulk transfers of that read
// ("BulkT1 %d" .. "BulkT5 %d"). While off it costs one flag test per step.
VEXA_API extern std::atomic<bool> BulkTimingTrace;

} // namespace VexaCore
