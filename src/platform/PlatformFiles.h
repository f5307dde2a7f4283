#pragma once

#include <cstdio>
#include <string>

#include "VexaExport.h"

namespace VexaCore::Platform {

// Files and folders. Paths the system builds with "\" get "/" instead; file names keep their
// text. Files are opened in binary mode: line ends are written exactly as the text carries them.
class VEXA_API PlatformFiles
{
public:
    // Creates one folder level; an existing folder counts as success.
    static bool CreateFolder(const char* path);
    static bool RemoveFile(const char* path);
    // True for an existing regular file (a folder is not a file).
    static bool IsRegularFile(const char* path);
    static bool IsFolder(const char* path);

    static FILE* OpenForAppend(const char* path);
    static FILE* OpenForTruncate(const char* path);

    // Every "\" becomes "/".
    static std::string ToForwardSlashes(const char* path);
    // The folder part of a path ("" when it has none).
    static std::string ParentOf(const std::string& path);
};

} // namespace VexaCore::Platform
