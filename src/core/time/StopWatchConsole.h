#pragma once

#include "VexaExport.h"
#include "core/time/StopWatch.h"

namespace VexaCore {

// A stopwatch that writes its laps to the process-wide debug log, for timing start-up and other
// slow sequences by hand. Each line reads "<label>\t<ms>ms" followed by an extra line end.
// Not locked: one thread at a time, including the process-wide instance.
class VEXA_API StopWatchConsole
{
public:
    StopWatchConsole();

    // Logs the milliseconds since the previous lap (or construction) and starts a new lap.
    void AddLap(const char* label);
    // Logs the milliseconds since construction or the last Reset, then resets.
    void AddTime(const char* label);
    void Reset();

    // The instance started when the library loads.
    static StopWatchConsole* App() { return &app; }
    static StopWatchConsole app;

private:
    StopWatch watch_;
};

} // namespace VexaCore
