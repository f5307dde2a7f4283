/*
 * Runs lock, wait and unlock on one thread, steered by two promises: held_ reports that the lock
 * is taken, release_ tells the thread to let go.
 */
#include "support/common/LockHolder.h"

#include <utility>

namespace VexaTest {

LockHolder::LockHolder(std::function<void()> lock, std::function<void()> unlock)
    : heldFuture_(held_.get_future())
{
    std::future<void> release = release_.get_future();
    thread_ = std::thread([this, lock = std::move(lock), unlock = std::move(unlock),
                           release = std::move(release)]() mutable {
        lock();
        held_.set_value();
        release.wait();
        unlock();
    });
}

LockHolder::~LockHolder()
{
    Release();
}

void LockHolder::WaitUntilHeld()
{
    if (heldFuture_.valid())
        heldFuture_.wait();
}

void LockHolder::Release()
{
    if (released_)
        return;
    // Set first, so the destructor's call after an explicit Release neither sets the promise
    // twice, which would throw, nor joins again.
    released_ = true;
    release_.set_value();
    thread_.join();
}

} // namespace VexaTest
