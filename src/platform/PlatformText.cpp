/*
 * Wraps vsnprintf so that the result is the length really stored, not the length wanted.
 */
#include "platform/PlatformText.h"

#include <cstdio>

namespace VexaCore::Platform {

int PlatformText::Format(char* dst, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = FormatV(dst, size, format, args);
    va_end(args);
    return written;
}

int PlatformText::FormatV(char* dst, int size, const char* format, va_list args)
{
    if (dst == nullptr || size <= 0)
        return 0;
    if (format == nullptr) {
        dst[0] = '\0';
        return 0;
    }
    // vsnprintf answers the full length even when it cuts: for size 8 and a 12-character text it
    // says 12, and the caller gets 7.
    int wanted = std::vsnprintf(dst, static_cast<size_t>(size), format, args);
    // An encoding error leaves the contents unspecified, so the buffer is made an empty string.
    if (wanted < 0) {
        dst[0] = '\0';
        return 0;
    }
    return wanted < size ? wanted : size - 1;
}

} // namespace VexaCore::Platform
