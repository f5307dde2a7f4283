#pragma once

#include "VexaExport.h"
#include "core/deferred/ICameraIO.h"
#include "core/threading/IVexaLock.h"
#include "platform/RecursiveMutex.h"

namespace VexaCore {

// The system's mutual-exclusion primitive: a recursive mutex held by value inside its owner,
// created unlocked with it and destroyed with it. Recursive so that an operation that holds its
// owner's lock may call another operation of the same owner. Misuse (an unlock by a thread that
// does not hold it) raises std::system_error. Use ScopedLock to hold it for a scope.
// A camera's VexaLock member is also its I/O lock, handed to every part as its ICameraIO.
class VEXA_API VexaLock : public IVexaLock, public ICameraIO
{
public:
    VexaLock() = default;
    ~VexaLock() = default;
    VexaLock(const VexaLock&) = delete;
    VexaLock& operator=(const VexaLock&) = delete;

    void Lock() override;
    void Unlock() override;
    // True when the caller now holds the lock (also when it already did); false, at once, when
    // another thread holds it.
    bool TryLock() override;

private:
    Platform::RecursiveMutex mutex_;
};

} // namespace VexaCore
