#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/diagnostics/IVexaDebug.h"

namespace VexaCore {

// The process-wide debug sink. Every component logs through DebugHelper::App(), which is never
// null: until a host sets a logger it is VexaDebugEmpty::App.
class VEXA_API DebugHelper
{
public:
    // Makes sink the process-wide sink; nullptr restores VexaDebugEmpty::App.
    static void Set(IVexaDebug* sink);
    static const IVexaDebug* App() { return app.load(std::memory_order_acquire); }

    // Public so that the facade can compare it with its own logger.
    static std::atomic<const IVexaDebug*> app;
};

} // namespace VexaCore
