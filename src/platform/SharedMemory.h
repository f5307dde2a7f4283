#pragma once

#include <cstddef>
#include <string>

#include "VexaExport.h"
#include "platform/SharedMemoryFunctions.h"

namespace VexaCore::Platform {

// Named shared-memory objects of POSIX (shm_open under /dev/shm), as the Windows file mappings
// backed by the paging file that the image buffers were made for. Names are mapped to objects
// by SharedMemoryObjectName. Every operation answers 0 or an error number (errno's values) and
// leaves nothing behind when it fails; the caller owns what a success hands out (descriptor,
// view, name) and gives it back through Close, Unmap and Unlink.
//
// Objects are private to the creating user: created with mode 0600 whatever the umask, and
// opened only when they are regular objects owned by the process's effective user. A value
// type over its function table; no state of its own, so it may be used from any thread.
class VEXA_API SharedMemory
{
public:
    explicit SharedMemory(const SharedMemoryFunctions& functions = SharedMemoryFunctions::Real());

    // Creates a new object of size bytes, all of them reserved (tmpfs reserves nothing at
    // ftruncate, so a full /dev/shm would only show as SIGBUS at the first write). Never adopts
    // an object that exists already (EEXIST): it may be a crash's leftover or another user's.
    int Create(const char* name, size_t size, int& fd, std::string& objectName) const;
    // Opens an existing object read-write and answers its size. An object that is not regular
    // or belongs to another user counts as EACCES.
    int Open(const char* name, int& fd, size_t& size) const;
    // A shared read-write view of the first size bytes of the object.
    int Map(int fd, size_t size, unsigned char*& view) const;

    void Unmap(unsigned char* view, size_t size) const;
    void Unlink(const std::string& objectName) const;
    // A negative descriptor is skipped.
    void Close(int fd) const;

private:
    // Unlinks and closes a half-made object; answers error.
    int Abandon(int fd, const std::string& objectName, int error) const;

    SharedMemoryFunctions functions_;
};

}   // namespace VexaCore::Platform
