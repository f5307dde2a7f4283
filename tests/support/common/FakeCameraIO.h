#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/deferred/ICameraIO.h"
#include "core/threading/VexaLock.h"

namespace VexaTest {

// A camera I/O lock for tests: a real VexaLock that counts how it is used and can refuse tries,
// so that tests (and simulated devices) can assert that an exchange ran under the lock and that
// the lock was left as it was found.
class FakeCameraIO : public VexaCore::ICameraIO
{
public:
    FakeCameraIO() = default;
    FakeCameraIO(const FakeCameraIO&) = delete;
    FakeCameraIO& operator=(const FakeCameraIO&) = delete;

    void Lock() override;
    void Unlock() override;
    bool TryLock() override;

    // The next n tries answer false without touching the lock; -1 refuses every try.
    void FailTryLock(int n) { refuseTries_.store(n); }

    int LockCount() const { return locks_.load(); }
    // Waits until Lock has been entered n times in all (held or still waiting for the lock);
    // false after timeoutMs without.
    bool WaitForLockCalls(int n, int timeoutMs);
    int UnlockCount() const { return unlocks_.load(); }
    int TryLockCount() const { return tries_.load(); }
    int FailedTryLockCount() const { return failedTries_.load(); }

    // Whether the calling thread holds the lock, and how deeply (0 when it does not hold it).
    bool HeldByCurrentThread() const;
    int Depth() const;

    // Every successful Lock or TryLock has been matched by an Unlock.
    bool Balanced() const;
    // Another thread could take the lock right now (asked from a short-lived thread).
    bool IsFreeForAnotherThread();

private:
    void Acquired();

    VexaCore::VexaLock lock_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<int> depth_{0};
    std::atomic<int> refuseTries_{0};
    std::atomic<int> locks_{0};
    std::atomic<int> unlocks_{0};
    std::atomic<int> tries_{0};
    std::atomic<int> failedTries_{0};
    std::atomic<int> acquisitions_{0};
    std::atomic<int> releases_{0};
    std::mutex callsMutex_;
    std::condition_variable lockEntered_;
};

} // namespace VexaTest
