/*
 * Writes one line through DebugHelper::App() per construction and keeps no state.
 */
#include "remote/net/RemoteFileSaver.h"

#include "core/diagnostics/DebugHelper.h"

namespace VexaCore {

RemoteFileSaver::RemoteFileSaver()
{
    DebugHelper::App()->WriteLine("Hello - RemoteFileSaver");
}

} // namespace VexaCore
