/*
 * Creates, opens, maps and removes named shared-memory objects through a table of system calls.
 * Create and Open turn the caller's name into an object name and give back a descriptor, which Map
 * turns into a view. Outputs are written only on success, and every failure comes back as an error
 * number.
 */
#include "platform/SharedMemory.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/SharedMemoryName.h"

namespace VexaCore::Platform {

namespace {

constexpr mode_t OwnerOnly = 0600;

}   // namespace

SharedMemory::SharedMemory(const SharedMemoryFunctions& functions) : functions_(functions)
{}

int SharedMemory::Create(const char* name, size_t size, int& fd, std::string& objectName) const
{
    std::string object;
    if (int error = SharedMemoryObjectName(name, object); error != 0)
        return error;
    // A size too large for the signed off_t turns negative here and is refused before any object
    // exists.
    const off_t length = static_cast<off_t>(size);
    if (length < 0)
        return EINVAL;

    const int created =
        functions_.shm_open(object.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, OwnerOnly);
    if (created < 0)
        return errno;
    // The umask may have taken bits away; it must not matter either way.
    if (functions_.fchmod(created, OwnerOnly) != 0)
        return Abandon(created, object, errno);
    // errno is copied into Abandon's parameter before its unlink and close calls can overwrite it.
    if (functions_.ftruncate(created, length) != 0)
        return Abandon(created, object, errno);
    // posix_fallocate rejects a zero length with EINVAL, so an empty object skips the reservation;
    // Map will refuse it later.
    if (length > 0) {
        int error;
        do {
            // The error is the return value, not errno, and a signal can interrupt a long
            // reservation, which is then simply repeated.
            error = functions_.posix_fallocate(created, 0, length);
        } while (error == EINTR);
        if (error != 0)
            return Abandon(created, object, error);
    }
    fd = created;
    objectName = object;
    return 0;
}

int SharedMemory::Open(const char* name, int& fd, size_t& size) const
{
    std::string object;
    if (int error = SharedMemoryObjectName(name, object); error != 0)
        return error;
    const int opened = functions_.shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (opened < 0)
        return errno;
    struct stat status = {};
    if (functions_.fstat(opened, &status) != 0) {
        // Saved first, because Close may change errno.
        const int error = errno;
        Close(opened);
        return error;
    }
    // Whoever made the name first decides what it holds; only our own user's objects are
    // trusted with the images.
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_size < 0) {
        Close(opened);
        return EACCES;
    }
    fd = opened;
    size = static_cast<size_t>(status.st_size);
    return 0;
}

int SharedMemory::Map(int fd, size_t size, unsigned char*& view) const
{
    if (size == 0)
        return EINVAL;
    void* mapped = functions_.mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return errno;
    view = static_cast<unsigned char*>(mapped);
    return 0;
}

// size must be the one given to Map, or part of the view could stay mapped.
void SharedMemory::Unmap(unsigned char* view, size_t size) const
{
    if (view != nullptr)
        functions_.munmap(view, size);
}

// Removes only the name: descriptors and views already held keep working until they are released.
void SharedMemory::Unlink(const std::string& objectName) const
{
    if (!objectName.empty())
        functions_.shm_unlink(objectName.c_str());
}

void SharedMemory::Close(int fd) const
{
    if (fd >= 0)
        functions_.close(fd);
}

int SharedMemory::Abandon(int fd, const std::string& objectName, int error) const
{
    Unlink(objectName);
    Close(fd);
    return error;
}

}   // namespace VexaCore::Platform
