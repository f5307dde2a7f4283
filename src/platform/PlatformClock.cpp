/*
 * Reads the monotonic and wall clocks and converts between epoch milliseconds and calendar fields.
 * Each of the three readers first loads its own global pointer; when that is set, the function
 * behind it answers instead of the system clock. The scoped overrides swap these pointers in and
 * put the previous one back, so nested overrides must end in reverse order. UtcTime and LocalTime
 * go through WallClockMs and so follow its override.
 */
#include "platform/PlatformClock.h"

#include <atomic>

namespace VexaCore::Platform {

namespace {

// Null selects the system clock. Otherwise the pointer borrows the source_ member of an override
// object, which must outlive every read that loaded it.
std::atomic<const std::function<int64_t()>*> g_counter{nullptr};
std::atomic<const std::function<uint32_t()>*> g_tick{nullptr};
std::atomic<const std::function<int64_t()>*> g_wall{nullptr};

int64_t MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Rounds toward negative infinity where "/" rounds toward zero: for -1 and 1000, q is 0 with a
// remainder, so the result is -1.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

int64_t PlatformClock::PerformanceCounter()
{
    if (const auto* source = g_counter.load())
        return (*source)();
    return MonotonicNs();
}

uint32_t PlatformClock::TickMs()
{
    if (const auto* source = g_tick.load())
        return (*source)();
    // The cast keeps the low 32 bits, so after 4294967296 ms (about 49.7 days) the tick is back at
    // 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNs() / 1000000LL));
}

int64_t PlatformClock::WallClockMs()
{
    if (const auto* source = g_wall.load())
        return (*source)();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000L;
}

CalendarTime PlatformClock::UtcTime()
{
    return ToUtc(WallClockMs());
}

std::tm PlatformClock::LocalTime()
{
    return ToLocal(WallClockMs());
}

CalendarTime PlatformClock::ToUtc(int64_t msSinceEpoch)
{
    time_t seconds = static_cast<time_t>(FloorDiv(msSinceEpoch, 1000));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    CalendarTime out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.dayOfWeek = parts.tm_wday;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    // Floored seconds keep this within 0 to 999 before 1970 too: -1 ms gives second -1, and -1 +
    // 1000 = 999.
    out.millisecond = static_cast<int>(msSinceEpoch - static_cast<int64_t>(seconds) * 1000);
    return out;
}

std::tm PlatformClock::ToLocal(int64_t msSinceEpoch)
{
    time_t seconds = static_cast<time_t>(FloorDiv(msSinceEpoch, 1000));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

bool PlatformClock::FromUtc(const CalendarTime& time, int64_t* msSinceEpoch)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays.
    if (msSinceEpoch == nullptr || time.month < 1 || time.month > 12 || time.day < 1)
        return false;
    bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    int days = kDays[time.month - 1] + (time.month == 2 && leap ? 1 : 0);
    // timegm would normalise bad fields, turning 31 April into 1 May, so they are refused first.
    // dayOfWeek is ignored.
    if (time.day > days || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
        time.minute > 59 || time.second < 0 || time.second > 59 || time.millisecond < 0 ||
        time.millisecond > 999)
        return false;
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    *msSinceEpoch = static_cast<int64_t>(timegm(&parts)) * 1000 + time.millisecond;
    return true;
}

size_t PlatformClock::FormatTime(const std::tm& time, const char* format, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    size_t written = std::strftime(out, size, format, &time);
    // On a 0 return the buffer's contents may be undefined, so it is terminated here.
    if (written == 0)
        out[0] = '\0';
    return written;
}

// source_ is declared before previous_, so it is fully built before the exchange publishes its
// address.
ScopedCounterOverride::ScopedCounterOverride(std::function<int64_t()> source)
    : source_(std::move(source)), previous_(g_counter.exchange(&source_))
{
}

ScopedCounterOverride::~ScopedCounterOverride()
{
    g_counter.store(previous_);
}

ScopedTickOverride::ScopedTickOverride(std::function<uint32_t()> source)
    : source_(std::move(source)), previous_(g_tick.exchange(&source_))
{
}

ScopedTickOverride::~ScopedTickOverride()
{
    g_tick.store(previous_);
}

ScopedWallClockOverride::ScopedWallClockOverride(std::function<int64_t()> msSinceEpoch)
    : source_(std::move(msSinceEpoch)), previous_(g_wall.exchange(&source_))
{
}

ScopedWallClockOverride::~ScopedWallClockOverride()
{
    g_wall.store(previous_);
}

} // namespace VexaCore::Platform
