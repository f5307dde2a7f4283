/*
 * Supplies the C library's calls as a constant table, built at compile time, so it is ready even
 * during static initialization.
 */
#include "platform/SharedMemoryFunctions.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace VexaCore::Platform {

const SharedMemoryFunctions& SharedMemoryFunctions::Real()
{
    static constexpr SharedMemoryFunctions real{
        ::shm_open, ::shm_unlink, ::ftruncate, ::posix_fallocate, ::fstat,
        ::fchmod,   ::mmap,       ::munmap,    ::close,
    };
    return real;
}

}   // namespace VexaCore::Platform
