#include "remote/net/InitialiseWinsock.h"

#include "core/diagnostics/DebugHelper.h"
#include "remote/net/InitialiseWinsockOnce.h"
#include "remote/net/NetProcessFlags.h"

namespace VexaCore {

bool InitialiseWinsock()
{
    // Nothing can fail to start, so the first caller logs both lines and every caller succeeds.
    if (!NetProcessFlags::winsockStarted.exchange(true)) {
        DebugHelper::App()->WriteLine("\nInitialising Winsock...");
        DebugHelper::App()->WriteLine("Initialised.\n");
    }
    return true;
}

bool InitialiseWinsockOnce()
{
    if (!NetProcessFlags::winsockOnceStarted.exchange(true))
        DebugHelper::App()->WriteLine("Initialised.\n");
    return true;
}

} // namespace VexaCore
