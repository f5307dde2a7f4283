/*
 * Wraps a real lock with counters and a record of the owning thread and its depth. Both ways of
 * taking the lock end in the same bookkeeping, which runs while the lock is held and is undone
 * just before the real unlock.
 */
#include "support/common/FakeCameraIO.h"

#include <chrono>

namespace VexaTest {

void FakeCameraIO::Lock()
{
    {
        // Counting under the mutex keeps a waiter from missing the notification between its check
        // and its sleep. The count rises before the lock is taken, so blocked callers are
        // included.
        std::lock_guard<std::mutex> hold(callsMutex_);
        locks_++;
    }
    lockEntered_.notify_all();
    lock_.Lock();
    Acquired();
}

void FakeCameraIO::Unlock()
{
    unlocks_++;
    // An unlock by a thread that does not hold the lock is left to the real lock to refuse.
    if (!HeldByCurrentThread()) {
        lock_.Unlock();
        return;
    }
    releases_++;
    // After two nested locks the first unlock leaves depth 1 and the owner in place; the second
    // clears it. This precedes the real unlock, after which another thread could already have
    // stored its own id.
    if (--depth_ == 0)
        owner_.store(std::thread::id());
    lock_.Unlock();
}

bool FakeCameraIO::TryLock()
{
    tries_++;
    int refuse = refuseTries_.load();
    while (refuse != 0) {
        // A negative value refuses without being used up. After FailTryLock(2) two tries take it
        // from 2 to 0 and the third reaches the real lock; a failed exchange reloads refuse and
        // loops.
        if (refuse < 0 || refuseTries_.compare_exchange_weak(refuse, refuse - 1)) {
            failedTries_++;
            return false;
        }
    }
    if (!lock_.TryLock()) {
        failedTries_++;
        return false;
    }
    Acquired();
    return true;
}

void FakeCameraIO::Acquired()
{
    acquisitions_++;
    owner_.store(std::this_thread::get_id());
    depth_++;
}

bool FakeCameraIO::WaitForLockCalls(int n, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(callsMutex_);
    return lockEntered_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                 [&] { return locks_.load() >= n; });
}

bool FakeCameraIO::HeldByCurrentThread() const
{
    // A thread's id is stored only by that thread, so the answer cannot change behind the caller's
    // back.
    return owner_.load() == std::this_thread::get_id();
}

int FakeCameraIO::Depth() const
{
    return HeldByCurrentThread() ? depth_.load() : 0;
}

bool FakeCameraIO::Balanced() const
{
    return acquisitions_.load() == releases_.load() && owner_.load() == std::thread::id();
}

bool FakeCameraIO::IsFreeForAnotherThread()
{
    bool free = false;
    std::thread probe([this, &free] {
        // Going straight to the real lock leaves the counters, the owner and the pending refusals
        // untouched.
        free = lock_.TryLock();
        if (free)
            lock_.Unlock();
    });
    probe.join();
    return free;
}

} // namespace VexaTest
