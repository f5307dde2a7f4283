#pragma once

namespace VexaCore {

// Holds any lock with Lock()/Unlock() (VexaLock, IVexaLock, ICameraIO, ...) for one scope.
template <class L>
class ScopedLock
{
public:
    explicit ScopedLock(L& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    L& lock_;
};

} // namespace VexaCore
