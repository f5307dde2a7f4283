/*
 * Defines the process-wide socket flags, constant-initialised so that no static initialiser sees
 * them unset.
 */
#include "remote/net/NetProcessFlags.h"

namespace VexaCore {

constinit std::atomic<bool> NetProcessFlags::winsockStarted{false};
constinit std::atomic<bool> NetProcessFlags::winsockOnceStarted{false};
constinit std::atomic<bool> NetProcessFlags::firstAttempt{true};

} // namespace VexaCore
