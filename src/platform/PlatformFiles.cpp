/*
 * Wraps the POSIX and stdio calls for files and folders, answering a null path with false, a null
 * FILE* or an empty string. The type checks use stat, which follows symbolic links, so a link
 * counts as its target.
 */
#include "platform/PlatformFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace VexaCore::Platform {

bool PlatformFiles::CreateFolder(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    if (mkdir(path, 0777) == 0)
        return true;
    // EEXIST also comes back when a regular file has that name.
    return errno == EEXIST && IsFolder(path);
}

bool PlatformFiles::RemoveFile(const char* path)
{
    if (path == nullptr || !IsRegularFile(path))
        return false;
    // Given a symbolic link to a regular file, this removes the link, not the target.
    return unlink(path) == 0;
}

bool PlatformFiles::IsRegularFile(const char* path)
{
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool PlatformFiles::IsFolder(const char* path)
{
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

FILE* PlatformFiles::OpenForAppend(const char* path)
{
    return path == nullptr ? nullptr : std::fopen(path, "ab");
}

FILE* PlatformFiles::OpenForTruncate(const char* path)
{
    return path == nullptr ? nullptr : std::fopen(path, "wb");
}

std::string PlatformFiles::ToForwardSlashes(const char* path)
{
    std::string out = path == nullptr ? "" : path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// "a/b" gives "a", "/a" gives "/" and "a/" gives "a". Only "/" separates, so convert backslashes
// first.
std::string PlatformFiles::ParentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace VexaCore::Platform
