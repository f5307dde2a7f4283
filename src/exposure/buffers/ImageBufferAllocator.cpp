/*
 * Serves heap blocks while keeping process-wide counters that a Probe reads and steers. Allocate
 * counts the request, then uses up a pending failure if there is one, and only otherwise reaches
 * the heap. A Probe remembers the totals at its start and reports differences.
 */
#include "exposure/buffers/ImageBufferAllocator.h"

#include <atomic>
#include <new>

namespace VexaCore {

namespace {

std::atomic<long> allocations{0};
std::atomic<long> failures{0};
std::atomic<int> failuresToCome{0};

// Takes one of the failures asked for, if any is left.
bool TakeFailure()
{
    int left = failuresToCome.load();
    // A failed exchange reloads left, so racing threads cannot use one failure twice: after
    // FailNext(2) exactly two allocations fail.
    while (left > 0)
        if (failuresToCome.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

}   // namespace

std::unique_ptr<unsigned char[]> ImageBufferAllocator::Allocate(size_t bytes)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (TakeFailure()) {
        failures.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    // Default-initialised: the contents are left as the heap gives them.
    return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);
}

ImageBufferAllocator::Probe::Probe()
    : startAllocations_(allocations.load()), startFailures_(failures.load())
{
    // Failures left pending from before must not hit this probe's allocations.
    failuresToCome.store(0);
}

ImageBufferAllocator::Probe::~Probe()
{
    failuresToCome.store(0);
}

void ImageBufferAllocator::Probe::FailNext(int k)
{
    // Replaces the pending number rather than adding to it; a negative k acts as 0.
    failuresToCome.store(k > 0 ? k : 0);
}

long ImageBufferAllocator::Probe::Allocations() const
{
    return allocations.load() - startAllocations_;
}

long ImageBufferAllocator::Probe::Failures() const
{
    return failures.load() - startFailures_;
}

}   // namespace VexaCore
