#include "core/diagnostics/VexaConsoleWriter.h"

#include <cstdio>
#include <cstring>

namespace VexaCore {

namespace {
// The text goes out as bytes, never as a format.
void Put(const char* text)
{
    if (text != nullptr)
        std::fwrite(text, 1, strnlen(text, VexaConsoleWriter::kMaxText), stdout);
}
} // namespace

void VexaConsoleWriter::Write(const char* text) const
{
    Put(text);
}

void VexaConsoleWriter::WriteLine(const char* text) const
{
    Put(text);
    std::fwrite("\r\n", 1, 2, stdout);
    std::fflush(stdout);
}

} // namespace VexaCore
