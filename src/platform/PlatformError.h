#pragma once

#include <cstddef>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The calling thread's last system error (errno) and its text.
class VEXA_API PlatformError
{
public:
    static unsigned long LastCode();
    // Writes the C library's text for code followed by "\r\n", as the system message texts end.
    // Returns false, writing "", for a code the C library has no text for.
    static bool Text(unsigned long code, char* out, size_t size);
};

} // namespace VexaCore::Platform
