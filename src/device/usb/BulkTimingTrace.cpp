/*
 * Defines the timing switch, constant-initialised so it is valid before dynamic initialisers run.
 */
#include "device/usb/BulkTimingTrace.h"

namespace VexaCore {

constinit std::atomic<bool> BulkTimingTrace{false};

} // namespace VexaCore
