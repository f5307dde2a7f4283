/*
 * Forwards an object's outside locking to a recursive lock it holds by value, so a thread may lock
 * again but must unlock equally often.
 */
#pragma once

#include "VexaExport.h"
#include "core/threading/ILockable.h"
#include "core/threading/VexaLock.h"

namespace VexaCore {

// ILockable over one embedded VexaLock.
class VEXA_API BaseLockable : public ILockable
{
public:
    BaseLockable() = default;
    ~BaseLockable() = default;
    BaseLockable(const BaseLockable&) = delete;
    BaseLockable& operator=(const BaseLockable&) = delete;

    void Lock() override { lock_.Lock(); }
    void UnLock() override { lock_.Unlock(); }

private:
    VexaLock lock_;
};

} // namespace VexaCore
