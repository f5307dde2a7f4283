#include "core/time/VexaTime.h"

#include "platform/PlatformClock.h"
#include "platform/PlatformText.h"

namespace VexaCore {

using Platform::CalendarTime;
using Platform::PlatformClock;
using Platform::PlatformText;

namespace {

// The calendar range a stamp may be moved within: the years a host can turn into a file time
// (1601 to 30827).
constexpr int FirstYear = 1601;
constexpr int LastYear = 30827;

// The stamp keeps the eight fields as 16-bit values; the platform works in int. (Templates,
// because the stamp's field struct is private to it.)
template <class Fields>
CalendarTime ToPlatform(const Fields& in)
{
    CalendarTime out;
    out.year = in.year;
    out.month = in.month;
    out.dayOfWeek = in.dayOfWeek;
    out.day = in.day;
    out.hour = in.hour;
    out.minute = in.minute;
    out.second = in.second;
    out.millisecond = in.millisecond;
    return out;
}

template <class Fields>
void FromPlatform(const CalendarTime& in, Fields& out)
{
    out.year = static_cast<uint16_t>(in.year);
    out.month = static_cast<uint16_t>(in.month);
    out.dayOfWeek = static_cast<uint16_t>(in.dayOfWeek);
    out.day = static_cast<uint16_t>(in.day);
    out.hour = static_cast<uint16_t>(in.hour);
    out.minute = static_cast<uint16_t>(in.minute);
    out.second = static_cast<uint16_t>(in.second);
    out.millisecond = static_cast<uint16_t>(in.millisecond);
}

// Ticks are added and subtracted as unsigned 32-bit values, which wrap by definition; only the
// final result becomes signed.
int32_t AddTicks(int32_t tick, int32_t ms)
{
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(ms));
}

int32_t SubtractTicks(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void Put16(std::vector<char>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

uint16_t Get16(const std::vector<char>& in, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) |
                                 (static_cast<unsigned char>(in[at + 1]) << 8));
}

} // namespace

void VexaTime::SetToNow()
{
    tick_ = static_cast<int32_t>(PlatformClock::TickMs());
    FromPlatform(PlatformClock::UtcTime(), calendar_);
    valid_ = true;
}

void VexaTime::SetFrom(const VexaTime* other, int ms)
{
    if (other == nullptr)
        return;
    const Calendar& from = other->calendar_;
    Calendar moved = from;
    int64_t epochMs = 0;
    if (from.year >= FirstYear && from.year <= LastYear &&
        PlatformClock::FromUtc(ToPlatform(from), &epochMs)) {
        // Through milliseconds since the epoch and back, so the day of week is recomputed too.
        CalendarTime to = PlatformClock::ToUtc(epochMs + ms);
        if (to.year >= FirstYear && to.year <= LastYear)
            FromPlatform(to, moved);
    }
    tick_ = AddTicks(other->tick_, ms);
    calendar_ = moved;
    valid_ = true;
}

void VexaTime::SetFrom(const std::vector<char>* bytes)
{
    if (bytes == nullptr || bytes->size() < kByteCount)
        return;
    const std::vector<char>& in = *bytes;
    uint32_t tick = static_cast<uint32_t>(Get16(in, 0)) | (static_cast<uint32_t>(Get16(in, 2)) << 16);
    tick_ = static_cast<int32_t>(tick);
    calendar_.year = Get16(in, 4);
    calendar_.month = Get16(in, 6);
    calendar_.dayOfWeek = Get16(in, 8);
    calendar_.day = Get16(in, 10);
    calendar_.hour = Get16(in, 12);
    calendar_.minute = Get16(in, 14);
    calendar_.second = Get16(in, 16);
    calendar_.millisecond = Get16(in, 18);
    valid_ = true;
}

int VexaTime::EllapsedMS() const
{
    if (!valid_)
        return 0;
    return SubtractTicks(static_cast<int32_t>(PlatformClock::TickMs()), tick_);
}

const std::vector<char>* VexaTime::GetBytes() const
{
    bytes_.assign(kByteCount, 0);
    uint32_t tick = static_cast<uint32_t>(tick_);
    Put16(bytes_, 0, static_cast<uint16_t>(tick & 0xFFFF));
    Put16(bytes_, 2, static_cast<uint16_t>(tick >> 16));
    Put16(bytes_, 4, calendar_.year);
    Put16(bytes_, 6, calendar_.month);
    Put16(bytes_, 8, calendar_.dayOfWeek);
    Put16(bytes_, 10, calendar_.day);
    Put16(bytes_, 12, calendar_.hour);
    Put16(bytes_, 14, calendar_.minute);
    Put16(bytes_, 16, calendar_.second);
    Put16(bytes_, 18, calendar_.millisecond);
    return &bytes_;
}

char* VexaTime::Print() const
{
    PlatformText::Format(print_, sizeof print_, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d",
                         calendar_.year, calendar_.month, calendar_.day, calendar_.hour,
                         calendar_.minute, calendar_.second);
    return print_;
}

int VexaTime::MSPart() const
{
    return calendar_.millisecond;
}

int VexaTime::DifferenceMS(const VexaTime* a, const VexaTime* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    return SubtractTicks(a->tick_, b->tick_);
}

char* VexaTime::PrintCurrentTime()
{
    // Shared by every caller, as the interface says; nothing in the library relies on it.
    static char text[100];
    CalendarTime now = PlatformClock::UtcTime();
    PlatformText::Format(text, sizeof text, "%2.2d:%2.2d:%2.2d:%3.3d", now.hour, now.minute,
                         now.second, now.millisecond);
    return text;
}

} // namespace VexaCore
