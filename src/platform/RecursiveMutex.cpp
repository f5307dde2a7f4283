/*
 * Wraps a recursive pthread mutex and turns its error numbers into std::system_error. Each
 * successful Lock or TryLock adds a level that needs its own Unlock.
 */
#include "platform/RecursiveMutex.h"

#include <cerrno>
#include <system_error>

namespace VexaCore::Platform {

namespace {

void ThrowIfFailed(int rc, const char* what)
{
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), what);
}

} // namespace

RecursiveMutex::RecursiveMutex()
{
    pthread_mutexattr_t attr;
    ThrowIfFailed(pthread_mutexattr_init(&attr), "pthread_mutexattr_init");
    // A recursive mutex also checks ownership on unlock (EPERM), which is what we want.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&mutex_, &attr);
    // The attributes are released before rc is checked, since the throw would skip this call.
    pthread_mutexattr_destroy(&attr);
    ThrowIfFailed(rc, "pthread_mutex_init");
}

RecursiveMutex::~RecursiveMutex()
{
    pthread_mutex_destroy(&mutex_);
}

void RecursiveMutex::Lock()
{
    ThrowIfFailed(pthread_mutex_lock(&mutex_), "VexaLock::Lock");
}

void RecursiveMutex::Unlock()
{
    ThrowIfFailed(pthread_mutex_unlock(&mutex_), "VexaLock::Unlock");
}

// The owner never gets EBUSY: on a recursive mutex its own trylock succeeds and adds a level.
bool RecursiveMutex::TryLock()
{
    int rc = pthread_mutex_trylock(&mutex_);
    if (rc == EBUSY)
        return false;
    ThrowIfFailed(rc, "VexaLock::TryLock");
    return true;
}

} // namespace VexaCore::Platform
