/*
 * Checks that a lock can be taken repeatedly by its owner, stays closed to other threads until the
 * last matching unlock, and rejects an unlock by a non-owner with std::system_error. Ownership
 * belongs to a thread, so the tests look at the lock from a second thread and wait for its answer.
 */
#include "core/threading/BaseLockable.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/VexaLock.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>

using VexaCore::BaseLockable;
using VexaCore::ScopedLock;
using VexaCore::VexaLock;

namespace {

// Asking from the owning thread would prove nothing, as it could simply re-enter. A lock obtained
// here is released on the same thread, since no other thread may unlock it.
bool TryLockFromAnotherThread(VexaLock& lock)
{
    return std::async(std::launch::async, [&] {
               bool got = lock.TryLock();
               if (got)
                   lock.Unlock();
               return got;
           }).get();
}

TEST(VexaLock, OwnerMayLockAgainAndOthersWaitForTheLastUnlock)
{
    VexaLock lock;
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());             // the owner re-enters: three levels now
    EXPECT_FALSE(TryLockFromAnotherThread(lock));
    lock.Unlock();
    EXPECT_FALSE(TryLockFromAnotherThread(lock));
    lock.Unlock();
    EXPECT_FALSE(TryLockFromAnotherThread(lock));
    lock.Unlock();
    EXPECT_TRUE(TryLockFromAnotherThread(lock));
}

TEST(VexaLock, UnlockByAThreadThatDoesNotHoldItThrows)
{
    VexaLock lock;
    EXPECT_THROW(lock.Unlock(), std::system_error);   // nobody holds it

    lock.Lock();
    auto other = std::async(std::launch::async, [&] {
        try {
            lock.Unlock();
            return false;
        } catch (const std::system_error&) {
            return true;
        }
    });
    EXPECT_TRUE(other.get());
    // Succeeds because the rejected unlock left this thread's hold intact.
    lock.Unlock();
    EXPECT_TRUE(TryLockFromAnotherThread(lock));
}

TEST(VexaLock, ScopedLockReleasesOnEveryPath)
{
    VexaLock lock;
    try {
        ScopedLock<VexaLock> hold(lock);
        EXPECT_FALSE(TryLockFromAnotherThread(lock));
        // Unwinding destroys hold before the handler is entered, so the lock is free afterwards.
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(TryLockFromAnotherThread(lock));
}

TEST(BaseLockable, LocksItsEmbeddedLock)
{
    BaseLockable wheel;
    wheel.Lock();
    auto other = std::async(std::launch::async, [&] {
        // A plain Lock from here would block; the owner's hold is visible through UnLock
        // throwing for the non-owner.
        try {
            wheel.UnLock();
            return false;
        } catch (const std::system_error&) {
            return true;
        }
    });
    EXPECT_TRUE(other.get());
    wheel.UnLock();
}

} // namespace
