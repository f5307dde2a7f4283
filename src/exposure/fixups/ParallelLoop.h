#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "VexaExport.h"

namespace VexaCore {

// A loop spread over a fixed number of workers: the calling thread and Workers() - 1 threads
// of the loop's own, started at the first loop that is worth spreading and kept until the loop
// object goes (its destructor ends and joins them). Plain threads, so that no runtime of its
// own (OpenMP, TBB) enters the library or its sanitizer builds.
//
// One Run at a time: a second caller waits for the first. The body must not throw.
class VEXA_API ParallelLoop
{
public:
    // workers: how many threads share a loop, the caller's included; 0 takes the machine's
    // processors (hardware_concurrency, where 0 counts as 1).
    explicit ParallelLoop(int workers = 0);
    ~ParallelLoop();
    ParallelLoop(const ParallelLoop&) = delete;
    ParallelLoop& operator=(const ParallelLoop&) = delete;

    int Workers() const { return workers_; }

    // Calls body(begin, end) for consecutive slices covering [0, count), one slice per worker,
    // the first on the calling thread, and returns when every slice is done. A count below
    // serialBelow, or a loop of one worker, is one call on the calling thread. Threads that
    // cannot be started leave their slices to the caller.
    void Run(size_t count, size_t serialBelow, const std::function<void(size_t, size_t)>& body);

private:
    void StartThreads();
    void Work(int index);
    size_t SliceStart(int index) const;

    const int workers_;
    std::mutex runMutex_;   // one Run at a time

    // Guards the job and the counters below.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(size_t, size_t)>* body_ = nullptr;
    size_t count_ = 0;
    int slices_ = 1;   // the slices of the current job: 1 + the threads running
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    // Last: joined in the destructor before the members above go.
    std::vector<std::thread> threads_;
};

}   // namespace VexaCore
