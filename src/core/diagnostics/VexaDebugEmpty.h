#pragma once

#include "VexaExport.h"
#include "core/diagnostics/IVexaDebug.h"

namespace VexaCore {

// The do-nothing sink, the process-wide default until a host installs a logger.
class VEXA_API VexaDebugEmpty : public IVexaDebug
{
public:
    constexpr VexaDebugEmpty() = default;

    void Write(const char* format, ...) const override __attribute__((format(printf, 2, 3)));
    void WriteLine(const char* format, ...) const override __attribute__((format(printf, 2, 3)));

    static VexaDebugEmpty App;
};

} // namespace VexaCore
