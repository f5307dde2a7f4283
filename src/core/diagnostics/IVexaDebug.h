#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The system's one diagnostic channel: printf-style lines. Outside text (names, serials,
// replies) always goes through "%s", never as the format. Never deleted through this interface.
class VEXA_API IVexaDebug
{
public:
    virtual void Write(const char* format, ...) const __attribute__((format(printf, 2, 3))) = 0;
    virtual void WriteLine(const char* format, ...) const __attribute__((format(printf, 2, 3))) = 0;

protected:
    ~IVexaDebug() = default;
};

} // namespace VexaCore
