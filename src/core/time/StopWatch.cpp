/*
 * Measures time from two separate marks held in raw counter units, one for the elapsed time and
 * one for laps, converting to milliseconds only on output so that truncation never builds up in
 * the marks.
 */
#include "core/time/StopWatch.h"

#include "platform/PlatformClock.h"

namespace VexaCore {

using Platform::PlatformClock;

StopWatch::StopWatch()
    : frequency_(PlatformClock::PerformanceFrequency()),
      start_(PlatformClock::PerformanceCounter()),
      lap_(start_)
{
}

void StopWatch::Reset()
{
    start_ = PlatformClock::PerformanceCounter();
}

int StopWatch::EllapsedMS() const
{
    return ToMs(PlatformClock::PerformanceCounter() - start_, frequency_);
}

int StopWatch::LapTime()
{
    // One reading both ends this lap and starts the next, so no time is lost between laps.
    int64_t now = PlatformClock::PerformanceCounter();
    int ms = ToMs(now - lap_, frequency_);
    lap_ = now;
    return ms;
}

void StopWatch::MoveBackMS(int ms)
{
    // Multiplying before dividing keeps the precision: at 10,000,000 counts a second, 5 ms gives
    // 50,000 counts.
    int64_t counts = static_cast<int64_t>(ms) * frequency_ / 1000;
    start_ -= counts;
    lap_ -= counts;
}

int StopWatch::ToMs(int64_t counts, int64_t frequency)
{
    return static_cast<int>(static_cast<double>(counts) * 1000.0 / static_cast<double>(frequency));
}

} // namespace VexaCore
