/*
 * Puts a scripted failure layer in front of the C library's shared-memory calls. Each table
 * function asks Take for an error through the process-wide pointer, then either reports it in the
 * manner of its own call or forwards the arguments to the real table. The constructor installs the
 * script and the destructor removes it, after which the functions simply forward. The script must
 * outlive calls still in progress, since Take uses it after loading the pointer.
 */
#include "support/exposure/ScriptedSharedMemory.h"

#include <atomic>
#include <cerrno>

#include <sys/mman.h>

namespace VexaTest {

namespace {

std::atomic<ScriptedSharedMemory*> current{nullptr};

const VexaCore::Platform::SharedMemoryFunctions& Real()
{
    return VexaCore::Platform::SharedMemoryFunctions::Real();
}

// -1 with errno = error when the call is scripted to fail, else 0.
int FailAsErrno(ShmCall call)
{
    const int error = ScriptedSharedMemory::Take(call);
    if (error == 0)
        return 0;
    // Set only on a scripted failure; on a pass errno is left for the real call.
    errno = error;
    return -1;
}

int Open(const char* name, int flags, mode_t mode)
{
    return FailAsErrno(ShmCall::Open) != 0 ? -1 : Real().shm_open(name, flags, mode);
}

int Unlink(const char* name)
{
    return FailAsErrno(ShmCall::Unlink) != 0 ? -1 : Real().shm_unlink(name);
}

int Truncate(int fd, off_t length)
{
    return FailAsErrno(ShmCall::Truncate) != 0 ? -1 : Real().ftruncate(fd, length);
}

int Fallocate(int fd, off_t offset, off_t length)
{
    // posix_fallocate returns its error number instead of setting errno, so the scripted error is
    // the return value.
    const int error = ScriptedSharedMemory::Take(ShmCall::Fallocate);
    return error != 0 ? error : Real().posix_fallocate(fd, offset, length);
}

int Stat(int fd, struct stat* status)
{
    return FailAsErrno(ShmCall::Stat) != 0 ? -1 : Real().fstat(fd, status);
}

int Chmod(int fd, mode_t mode)
{
    return FailAsErrno(ShmCall::Chmod) != 0 ? -1 : Real().fchmod(fd, mode);
}

void* Map(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    if (FailAsErrno(ShmCall::Map) != 0)
        return MAP_FAILED;
    return Real().mmap(address, length, protection, flags, fd, offset);
}

int Unmap(void* address, size_t length)
{
    return FailAsErrno(ShmCall::Unmap) != 0 ? -1 : Real().munmap(address, length);
}

int Close(int fd)
{
    // A scripted failure never reaches close, so the descriptor stays open.
    return FailAsErrno(ShmCall::Close) != 0 ? -1 : Real().close(fd);
}

}   // namespace

ScriptedSharedMemory::ScriptedSharedMemory()
    : table_{Open, Unlink, Truncate, Fallocate, Stat, Chmod, Map, Unmap, Close}
{
    current.store(this);
}

ScriptedSharedMemory::~ScriptedSharedMemory()
{
    current.store(nullptr);
}

void ScriptedSharedMemory::FailNext(ShmCall call, int error, int times)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Failures queue behind earlier ones of the same kind: two ENOMEM and then one EACCES fail
    // three calls in that order.
    for (int i = 0; i < times; ++i)
        failures_[static_cast<int>(call)].push_back(error);
}

int ScriptedSharedMemory::Calls(ShmCall call) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_[static_cast<int>(call)];
}

int ScriptedSharedMemory::Take(ShmCall call)
{
    ScriptedSharedMemory* script = current.load();
    if (script == nullptr)
        return 0;
    std::lock_guard<std::mutex> hold(script->mutex_);
    const int kind = static_cast<int>(call);
    // Counted before the queue is looked at, so failed and forwarded calls both show in Calls.
    ++script->calls_[kind];
    std::deque<int>& failures = script->failures_[kind];
    if (failures.empty())
        return 0;
    const int error = failures.front();
    failures.pop_front();
    return error;
}

}   // namespace VexaTest
