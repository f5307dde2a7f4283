#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The debug log's console sink: the process's standard output (C stdio). Keeps no state.
// Lines end in CR LF ("\r\n"): hosts compare the output byte for byte.
class VEXA_API VexaConsoleWriter
{
public:
    static constexpr int kMaxText = 199;

    // The text cut to 199 characters, no line end, not flushed.
    void Write(const char* text) const;
    // The text cut to 199 characters, then "\r\n", then stdout is flushed.
    void WriteLine(const char* text) const;
};

} // namespace VexaCore
