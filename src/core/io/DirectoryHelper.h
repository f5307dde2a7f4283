#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Folder and file operations offered to the host. The folders come from the platform's one
// resolver, so moving the data root moves everything the system keeps below it.
class VEXA_API DirectoryHelper
{
public:
    // The size of the out buffers below, terminator included.
    static constexpr int kPathSize = 260;

    // Creates one folder level; an existing folder, a missing parent and any other failure are
    // ignored.
    static void Create(const char* path);

    // Writes the common application-data folder joined with more into out (kPathSize
    // characters): exactly one "/" between the two, every "\" in more turned into "/", a
    // trailing separator kept; a null or empty more gives the folder alone. Leaves out
    // unchanged when the result would not fit.
    static void GetDataDir(const char* more, char* out);
    // The same over the program-files folder.
    static void GetProgramFilesDir(const char* more, char* out);

    // True when path names a file that can be opened for reading; a folder is not a file.
    static bool FileExists(const char* path);
    // Deletes the file; true on success. A folder is not deleted.
    static bool DltFile(const char* path);
};

} // namespace VexaCore
