/*
 * Publishes one job at a time under a mutex, as a body pointer, a count and a new generation
 * number, which wakes the pool threads. Each thread works out its own slice from its index, runs
 * it outside the lock and counts itself off. The caller runs slice 0 and then waits for that count
 * to reach zero.
 */
#include "exposure/fixups/ParallelLoop.h"

#include <algorithm>
#include <system_error>

namespace VexaCore {

ParallelLoop::ParallelLoop(int workers)
    : workers_(workers > 0 ? workers
                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
{}

ParallelLoop::~ParallelLoop()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the mutex, so a worker between testing its condition and sleeping cannot miss
        // the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ParallelLoop::StartThreads()
{
    for (int index = 1; index < workers_; ++index) {
        try {
            threads_.emplace_back([this, index] { Work(index); });
        } catch (const std::system_error&) {
            break;   // the slices of the missing threads stay with the caller
        }
    }
}

size_t ParallelLoop::SliceStart(int index) const
{
    // Neighbours share their bounds, so no item is lost or doubled: 10 items in 4 slices start at
    // 0, 2, 5 and 7.
    return count_ * static_cast<size_t>(index) / static_cast<size_t>(slices_);
}

void ParallelLoop::Run(size_t count, size_t serialBelow,
                       const std::function<void(size_t, size_t)>& body)
{
    if (count == 0)
        return;
    if (workers_ <= 1 || count < serialBelow) {
        body(0, count);
        return;
    }
    std::lock_guard<std::mutex> one(runMutex_);
    if (threads_.empty())
        StartThreads();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A borrowed pointer, valid because Run does not return before pending_ is 0.
        body_ = &body;
        count_ = count;
        slices_ = 1 + static_cast<int>(threads_.size());
        pending_ = static_cast<int>(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    body(0, SliceStart(1));
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [this] { return pending_ == 0; });
    body_ = nullptr;
}

void ParallelLoop::Work(int index)
{
    // Threads start before the first generation is published, so even a late one finds 1 != 0 and
    // joins in.
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(size_t, size_t)>* body;
        size_t begin;
        size_t end;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            body = body_;
            begin = SliceStart(index);
            end = SliceStart(index + 1);
        }
        if (begin < end)
            (*body)(begin, end);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // Counted even for an empty slice, or Run would wait forever.
            --pending_;
        }
        done_.notify_one();
    }
}

}   // namespace VexaCore
