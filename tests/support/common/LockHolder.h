#pragma once

#include <functional>
#include <future>
#include <thread>

namespace VexaTest {

// Takes a lock on a thread of its own and keeps it until Release, so that a test can meet a
// lock that another thread holds. Works with anything that has Lock() and Unlock() (VexaLock,
// ICameraIO, IVexaLock, ...). Synchronised with promises, never with sleeps.
class LockHolder
{
public:
    template <class L>
    explicit LockHolder(L& lock) : LockHolder([&lock] { lock.Lock(); }, [&lock] { lock.Unlock(); })
    {
    }
    LockHolder(std::function<void()> lock, std::function<void()> unlock);
    // Releases the lock if the test did not.
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Returns once the holder thread holds the lock.
    void WaitUntilHeld();
    // Lets go of the lock; returns once it is unlocked and the holder thread has ended.
    void Release();

private:
    std::promise<void> held_;
    std::future<void> heldFuture_;
    std::promise<void> release_;
    std::thread thread_;
    bool released_ = false;
};

} // namespace VexaTest
