/*
 * Reuses one stream for successive files; each write is cut to length, sent as raw bytes and
 * flushed before the call returns.
 */
#include "core/diagnostics/VexaFileWriter.h"

#include <cstring>

namespace VexaCore {

bool VexaFileWriter::Open(const char* path)
{
    return Open(path, std::ios::trunc);
}

bool VexaFileWriter::Open(const char* path, std::ios::openmode mode)
{
    // Opening an ofstream that is already open fails, so the previous file goes first.
    Close();
    if (path == nullptr)
        return false;
    stream_.clear();
    stream_.open(path, std::ios::out | std::ios::binary | mode);
    return stream_.is_open();
}

void VexaFileWriter::Close()
{
    if (stream_.is_open())
        stream_.close();
    // Error bits left by a failed write or close must not carry over to the next file.
    stream_.clear();
}

void VexaFileWriter::Write(const char* text)
{
    if (!stream_.is_open())
        return;
    Put(text);
    stream_.flush();
}

void VexaFileWriter::WriteLine(const char* text)
{
    if (!stream_.is_open())
        return;
    Put(text);
    stream_.write("\r\n", 2);
    stream_.flush();
}

void VexaFileWriter::Put(const char* text)
{
    if (text != nullptr)
        stream_.write(text, static_cast<std::streamsize>(strnlen(text, kMaxText)));
}

} // namespace VexaCore
