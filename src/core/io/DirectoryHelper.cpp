/*
 * Builds paths below two platform roots and does basic file operations. Both directory getters
 * pass their root to JoinInto, which works on a local string and touches the caller's buffer only
 * once the result is known to fit; creation and deletion go straight to the platform layer.
 */
#include "core/io/DirectoryHelper.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/PlatformFiles.h"
#include "platform/PlatformPaths.h"

namespace VexaCore {

namespace {

// Appends more to root the way a path-append does.
void JoinInto(const std::string& root, const char* more, char* out)
{
    if (out == nullptr || root.empty())
        return;
    std::string joined = root;
    if (more != nullptr && more[0] != '\0') {
        std::string tail = Platform::PlatformFiles::ToForwardSlashes(more);
        // When more holds nothing but slashes the search gives npos, the whole tail goes and the
        // result is the root plus one "/". Otherwise "/data/" with "\logs\" becomes "/data/logs/".
        tail.erase(0, tail.find_first_not_of('/'));
        while (!joined.empty() && joined.back() == '/')
            joined.pop_back();
        joined += '/';
        joined += tail;
    }
    // The terminator needs room too: 259 characters fit, 260 do not.
    if (joined.size() >= static_cast<size_t>(DirectoryHelper::kPathSize))
        return;
    std::memcpy(out, joined.c_str(), joined.size() + 1);
}

} // namespace

void DirectoryHelper::Create(const char* path)
{
    Platform::PlatformFiles::CreateFolder(path);
}

void DirectoryHelper::GetDataDir(const char* more, char* out)
{
    JoinInto(Platform::PlatformPaths::DataRoot(), more, out);
}

void DirectoryHelper::GetProgramFilesDir(const char* more, char* out)
{
    JoinInto(Platform::PlatformPaths::ProgramFilesRoot(), more, out);
}

bool DirectoryHelper::FileExists(const char* path)
{
    if (path == nullptr)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // Linux opens folders for reading too; ask what was opened.
    struct stat info;
    bool isFile = fstat(fileno(file), &info) == 0 && !S_ISDIR(info.st_mode);
    std::fclose(file);
    return isFile;
}

bool DirectoryHelper::DltFile(const char* path)
{
    return Platform::PlatformFiles::RemoveFile(path);
}

} // namespace VexaCore
