#include "platform/PlatformError.h"
#include "platform/PlatformText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace VexaCore::Platform {

unsigned long PlatformError::LastCode()
{
    return static_cast<unsigned long>(errno);
}

bool PlatformError::Text(unsigned long code, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    // strerrorname_np knows exactly the codes the C library has texts for; strerror_r would
    // invent "Unknown error N" for the rest.
    if (code > 0x7FFFFFFFUL || (code != 0 && strerrorname_np(static_cast<int>(code)) == nullptr))
        return false;
    char text[256];
    const char* message = strerror_r(static_cast<int>(code), text, sizeof text);
    PlatformText::Format(out, static_cast<int>(size), "%s\r\n", message);
    return true;
}

} // namespace VexaCore::Platform
