#include "remote/net/NetProcessFlags.h"

namespace VexaCore {

constinit std::atomic<bool> NetProcessFlags::winsockStarted{false};
constinit std::atomic<bool> NetProcessFlags::winsockOnceStarted{false};
constinit std::atomic<bool> NetProcessFlags::firstAttempt{true};

void NetProcessFlags::ResetForTests()
{
    winsockStarted.store(false);
    winsockOnceStarted.store(false);
    firstAttempt.store(true);
}

} // namespace VexaCore
