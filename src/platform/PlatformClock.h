#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

#include "VexaExport.h"

namespace VexaCore::Platform {

// A calendar time as the system keeps it: Gregorian fields, day of week 0 = Sunday.
struct CalendarTime
{
    int year = 0;
    int month = 0;
    int dayOfWeek = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The clocks of the system. Reading a clock is kept apart from formatting a time, so that tests
// can format fixed times; each clock also has a scoped, process-wide override for tests.
class VEXA_API PlatformClock
{
public:
    // High-resolution counter: CLOCK_MONOTONIC in nanoseconds.
    static int64_t PerformanceCounter();
    static int64_t PerformanceFrequency() { return 1000000000LL; }

    // Millisecond tick: CLOCK_MONOTONIC in milliseconds, wrapping as a 32-bit unsigned value.
    static uint32_t TickMs();

    // Wall clock: milliseconds since 1970-01-01 UTC.
    static int64_t WallClockMs();

    static CalendarTime UtcTime();              // the wall clock as UTC
    static std::tm LocalTime();                 // the wall clock in local time

    // Conversions for a given wall-clock value.
    static CalendarTime ToUtc(int64_t msSinceEpoch);
    static std::tm ToLocal(int64_t msSinceEpoch);
    // Inverse of ToUtc; false when the fields are no valid date.
    static bool FromUtc(const CalendarTime& time, int64_t* msSinceEpoch);

    // strftime into a bounded buffer, always terminated; returns the length written.
    static size_t FormatTime(const std::tm& time, const char* format, char* out, size_t size);
};

// Scoped process-wide replacements of the clocks (test seams). Each restores the previous
// source on destruction; install them before the threads that read the clock start.
class VEXA_API ScopedCounterOverride
{
public:
    explicit ScopedCounterOverride(std::function<int64_t()> source);
    ~ScopedCounterOverride();
    ScopedCounterOverride(const ScopedCounterOverride&) = delete;
    ScopedCounterOverride& operator=(const ScopedCounterOverride&) = delete;

private:
    std::function<int64_t()> source_;
    const std::function<int64_t()>* previous_;
};

class VEXA_API ScopedTickOverride
{
public:
    explicit ScopedTickOverride(std::function<uint32_t()> source);
    ~ScopedTickOverride();
    ScopedTickOverride(const ScopedTickOverride&) = delete;
    ScopedTickOverride& operator=(const ScopedTickOverride&) = delete;

private:
    std::function<uint32_t()> source_;
    const std::function<uint32_t()>* previous_;
};

class VEXA_API ScopedWallClockOverride
{
public:
    explicit ScopedWallClockOverride(std::function<int64_t()> msSinceEpoch);
    ~ScopedWallClockOverride();
    ScopedWallClockOverride(const ScopedWallClockOverride&) = delete;
    ScopedWallClockOverride& operator=(const ScopedWallClockOverride&) = delete;

private:
    std::function<int64_t()> source_;
    const std::function<int64_t()>* previous_;
};

} // namespace VexaCore::Platform
