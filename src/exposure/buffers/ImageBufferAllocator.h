#pragma once

#include <cstddef>
#include <memory>

#include "VexaExport.h"

namespace VexaCore {

// Where the heap blocks of the image buffers come from: plain new[], not zero-filled, since
// filling a new frame-sized block is the very cost that reusing blocks avoids. Allocate throws
// std::bad_alloc when the heap cannot serve.
//
// Every allocation is counted process-wide, and a Probe can make the next allocations fail,
// so that tests and the benchmark see how often the buffers allocate and what a failure does.
// Thread-safe.
class VEXA_API ImageBufferAllocator
{
public:
    static std::unique_ptr<unsigned char[]> Allocate(size_t bytes);

    // (for tests and the benchmark) Counts the allocations made while it lives and fails the
    // ones asked for with std::bad_alloc. A scoped, process-wide probe, since no constructor
    // parameter can reach the buffers that the double buffers make for themselves. One probe
    // at a time; the failures not yet used are dropped at its end.
    class VEXA_API Probe
    {
    public:
        Probe();
        ~Probe();
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;

        // The next k allocations fail.
        void FailNext(int k);
        // Allocations asked for since the probe began (failed ones included).
        long Allocations() const;
        long Failures() const;

    private:
        long startAllocations_;
        long startFailures_;
    };
};

}   // namespace VexaCore
