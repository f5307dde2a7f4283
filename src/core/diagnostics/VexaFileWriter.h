#pragma once

#include <fstream>
#include <ios>

#include "VexaExport.h"

namespace VexaCore {

// The debug log's file sink: a binary output stream, so line ends are written exactly as given.
// It is open or closed; while closed, writes do nothing. Owns its stream; not locked (the debug
// log serialises its use).
class VEXA_API VexaFileWriter
{
public:
    static constexpr int kMaxText = 199;

    VexaFileWriter() = default;
    VexaFileWriter(const VexaFileWriter&) = delete;
    VexaFileWriter& operator=(const VexaFileWriter&) = delete;

    // Open(path, std::ios::trunc): replaces any file of that name.
    bool Open(const char* path);
    // Closes an open file, then opens path for output in binary with mode added (trunc replaces,
    // app appends). Answers whether the file is open afterwards.
    bool Open(const char* path, std::ios::openmode mode);
    void Close();
    bool IsOpen() const { return stream_.is_open(); }

    // The text cut to 199 characters, then flushed.
    void Write(const char* text);
    // The text cut to 199 characters, then CR LF, then flushed.
    void WriteLine(const char* text);

private:
    void Put(const char* text);

    std::ofstream stream_;
};

} // namespace VexaCore
