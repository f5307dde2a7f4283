#pragma once

#include <cstddef>

#include <sys/stat.h>
#include <sys/types.h>

#include "VexaExport.h"

namespace VexaCore::Platform {

// The POSIX calls of the shared-memory layer as a table of pointers with the C library's own
// signatures. Real() holds the C library itself, so the compiler checks every entry; a test
// supplies another table to make one call fail (a full /dev/shm, a name that exists already)
// while the others pass through. A value type: copied into the layer that uses it.
//
// Every entry answers as its C function does: -1 with errno set, except posix_fallocate, which
// answers the error number itself, and mmap, which answers MAP_FAILED.
struct VEXA_API SharedMemoryFunctions
{
    int (*shm_open)(const char* name, int flags, mode_t mode);
    int (*shm_unlink)(const char* name);
    int (*ftruncate)(int fd, off_t length);
    int (*posix_fallocate)(int fd, off_t offset, off_t length);
    int (*fstat)(int fd, struct stat* status);
    int (*fchmod)(int fd, mode_t mode);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*close)(int fd);

    // The table of the C library itself.
    static const SharedMemoryFunctions& Real();
};

}   // namespace VexaCore::Platform
