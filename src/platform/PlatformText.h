#pragma once

#include <cstdarg>

#include "VexaExport.h"

namespace VexaCore::Platform {

// Bounded printf-style formatting: cuts at size - 1, always terminates, returns the length
// written. A null dst or a size <= 0 writes nothing and returns 0.
class VEXA_API PlatformText
{
public:
    static int Format(char* dst, int size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int FormatV(char* dst, int size, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
};

} // namespace VexaCore::Platform
