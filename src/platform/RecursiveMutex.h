#pragma once

#include <pthread.h>

#include "VexaExport.h"

namespace VexaCore::Platform {

// A recursive POSIX mutex that reports misuse. std::recursive_mutex cannot tell an unlock by a
// thread that does not hold it from a good one, and its try_lock cannot tell "busy" from an
// error; the system relies on both (misuse surfaces as std::system_error).
// Owned by value by its user; neither copyable nor movable.
class VEXA_API RecursiveMutex
{
public:
    RecursiveMutex();
    ~RecursiveMutex();

    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    // Blocks until the calling thread holds the mutex; throws std::system_error on failure.
    void Lock();
    // Releases one level; an unlock by a thread that does not hold it throws std::system_error.
    void Unlock();
    // True when the caller now holds the mutex, false when another thread holds it; any other
    // failure throws std::system_error.
    bool TryLock();

private:
    pthread_mutex_t mutex_;
};

} // namespace VexaCore::Platform
