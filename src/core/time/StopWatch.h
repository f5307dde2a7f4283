#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// Measures short intervals in whole milliseconds with the performance counter. Started at
// construction. A value object: its owner holds it by value and uses it from one thread at a time.
class VEXA_API StopWatch
{
public:
    StopWatch();

    // Starts the elapsed time again; the lap mark stays where it is.
    void Reset();
    // Milliseconds since construction or the last Reset, truncated.
    int EllapsedMS() const;
    // Milliseconds since construction or the previous LapTime, truncated; then starts a new lap.
    int LapTime();

    // Moves the start and the lap mark ms milliseconds into the past, as if the watch had been
    // started that much earlier. For tests of time-outs and throttles that must not wait.
    void MoveBackMS(int ms);

private:
    static int ToMs(int64_t counts, int64_t frequency);

    int64_t frequency_;
    int64_t start_;
    int64_t lap_;
};

} // namespace VexaCore
