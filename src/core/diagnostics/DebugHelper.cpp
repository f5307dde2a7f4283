#include "core/diagnostics/DebugHelper.h"

#include "core/diagnostics/VexaDebugEmpty.h"

namespace VexaCore {

constinit VexaDebugEmpty VexaDebugEmpty::App;
constinit std::atomic<const IVexaDebug*> DebugHelper::app{&VexaDebugEmpty::App};

void VexaDebugEmpty::Write(const char*, ...) const
{
}

void VexaDebugEmpty::WriteLine(const char*, ...) const
{
}

void DebugHelper::Set(IVexaDebug* sink)
{
    app.store(sink == nullptr ? static_cast<const IVexaDebug*>(&VexaDebugEmpty::App) : sink,
              std::memory_order_release);
}

} // namespace VexaCore
