// The physical references of the data-path benchmarks: a data path is measured beside the
// cheapest way the machine can move the same bytes (a memcpy, a raw loopback socket copy), in
// the same binary and the same run, so that its result reads as a ratio rather than as an
// absolute time on a noisy, shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace VexaBench {

// Runs of a reference that the ratio is taken against, after one warm-up run.
constexpr int ReferenceRuns = 3;

// Wall time in seconds of the fastest of ReferenceRuns runs of op (after one warm-up run). The
// fastest run is the reference: it is the closest to what the machine can do.
template <class Op>
double BestSeconds(Op&& op)
{
    op();
    double best = 0;
    for (int run = 0; run < ReferenceRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        op();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = run == 0 ? took.count() : std::min(best, took.count());
    }
    return best;
}

// Copies bytes from source to destination in pieces of at most chunk bytes, as a data path
// that moves them in transfers or socket reads of that size would.
inline void CopyInChunks(unsigned char* destination, const unsigned char* source, size_t bytes,
                         size_t chunk)
{
    for (size_t at = 0; at < bytes; at += chunk) {
        const size_t n = std::min(chunk, bytes - at);
        std::memcpy(destination + at, source + at, n);
    }
    benchmark::DoNotOptimize(destination);
    benchmark::ClobberMemory();
}

// Measures the wall time of a benchmark's loop from construction, for its ratio column.
class LoopClock
{
public:
    LoopClock() : start_(std::chrono::steady_clock::now()) {}

    // Sets the counter name to the loop's mean wall time per iteration divided by
    // referenceSeconds: 1.0 is as fast as the reference, 3.0 three times its time.
    void SetRatio(benchmark::State& state, const char* name, double referenceSeconds) const
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        if (state.iterations() == 0 || referenceSeconds <= 0)
            return;
        state.counters[name] =
            took.count() / static_cast<double>(state.iterations()) / referenceSeconds;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}   // namespace VexaBench
