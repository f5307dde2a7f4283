/*
 * Tests a time stamp that serialises to 20 bytes: a 32-bit millisecond tick followed by eight
 * 16-bit calendar fields. The fixture overrides both the wall clock and the tick, and StampAt sets
 * them before taking a stamp. Tests then look at the raw bytes, the printed text and the
 * differences between stamps. Differences and elapsed times follow the tick, while the text
 * follows the calendar, so moving a stamp has to shift both parts together.
 */
#include "core/time/VexaTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PlatformClock.h"

using VexaCore::VexaTime;
using VexaCore::Platform::CalendarTime;
using VexaCore::Platform::PlatformClock;
using VexaCore::Platform::ScopedTickOverride;
using VexaCore::Platform::ScopedWallClockOverride;

namespace {

// 2024-03-09 14:05:06.789 UTC, a Saturday.
constexpr int64_t kSaturday = 1709993106789LL;

// Both clocks of a stamp under the test's control.
class VexaTimeTest : public ::testing::Test
{
protected:
    // Both clocks keep these values after the return, so EllapsedMS on the new stamp reads 0 until
    // the test changes tick_.
    VexaTime StampAt(int64_t wallMs, uint32_t tickMs)
    {
        wall_ = wallMs;
        tick_ = tickMs;
        VexaTime stamp;
        stamp.SetToNow();
        return stamp;
    }

    // A failed conversion marks the test as failed but does not stop it, and a value is still
    // returned.
    static int64_t Utc(int year, int month, int day, int hour, int minute, int second, int ms)
    {
        CalendarTime time;
        time.year = year;
        time.month = month;
        time.day = day;
        time.hour = hour;
        time.minute = minute;
        time.second = second;
        time.millisecond = ms;
        int64_t out = 0;
        EXPECT_TRUE(PlatformClock::FromUtc(time, &out));
        return out;
    }

    // Rebuilds the tick from bytes 0 to 3, highest first: EF CD AB 89 becomes 0x89ABCDEF. Without
    // the cast to unsigned char, a byte such as 0xEF would sign-extend where char is signed and
    // spoil the bits above it.
    static uint32_t Tick(const VexaTime& stamp)
    {
        const std::vector<char>& b = *stamp.GetBytes();
        uint32_t out = 0;
        for (int i = 3; i >= 0; --i)
            out = (out << 8) | static_cast<unsigned char>(b[i]);
        return out;
    }

    // Reads a 16-bit calendar field, low byte first. The offsets are 4 year, 6 month, 8 day of
    // week, 10 day, 12 hour, 14 minute, 16 second and 18 millisecond.
    static int Field(const VexaTime& stamp, int offset)
    {
        const std::vector<char>& b = *stamp.GetBytes();
        return static_cast<unsigned char>(b[offset]) | (static_cast<unsigned char>(b[offset + 1]) << 8);
    }

    // The hooks below read these two values through this, so they are declared after them and
    // destroyed before them.
    std::atomic<int64_t> wall_{0};
    std::atomic<uint32_t> tick_{0};
    ScopedWallClockOverride wallHook_{[this] { return wall_.load(); }};
    ScopedTickOverride tickHook_{[this] { return tick_.load(); }};
};

TEST_F(VexaTimeTest, SerialisedFormIsLittleEndianAndRoundTrips)
{
    VexaTime stamp = StampAt(kSaturday, 0x89ABCDEFu);
    const std::vector<char>& bytes = *stamp.GetBytes();
    ASSERT_EQ(bytes.size(), 20u);
    // After the tick come 2024 as E8 07, March, weekday 6 for Saturday, the 9th, 14:05:06, and 789
    // (0x0315) as 15 03.
    const unsigned char expected[20] = {0xEF, 0xCD, 0xAB, 0x89, 0xE8, 0x07, 0x03, 0x00, 0x06, 0x00,
                                        0x09, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x06, 0x00, 0x15, 0x03};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), expected[i]) << "byte " << i;
    EXPECT_STREQ(stamp.Print(), "2024-03-09 14:05:06");
    EXPECT_EQ(stamp.MSPart(), 789);

    VexaTime copy;
    copy.SetFrom(&bytes);
    EXPECT_EQ(*copy.GetBytes(), bytes);
    EXPECT_STREQ(copy.Print(), "2024-03-09 14:05:06");
    EXPECT_EQ(copy.MSPart(), 789);
    // Equal ticks give 0, which shows that the tick came through the bytes as well as the
    // calendar.
    EXPECT_EQ(VexaTime::DifferenceMS(&copy, &stamp), 0);
}

TEST_F(VexaTimeTest, HighBytesSurviveTheRoundTripWithoutSignExtension)
{
    std::vector<char> bytes;
    // Gives 0x80 up to 0xF2, so every byte has its top bit set and would be negative as a signed
    // char.
    for (int i = 0; i < 20; ++i)
        bytes.push_back(static_cast<char>(0x80 + i * 6));
    VexaTime stamp;
    stamp.SetFrom(&bytes);
    EXPECT_EQ(*stamp.GetBytes(), bytes);
    // Bytes 18 and 19 are 0xEC and 0xF2, so the result is 0xF2EC, or 62188, and not a negative
    // 16-bit number.
    EXPECT_EQ(stamp.MSPart(), 0x80 + 18 * 6 + ((0x80 + 19 * 6) << 8));
}

TEST_F(VexaTimeTest, NullOrShortBytesChangeNothingNotEvenTheValidFlag)
{
    tick_ = 5000;
    VexaTime fresh;
    // One byte short of the 20 that a stamp needs.
    std::vector<char> shortBytes(19, 0x11);
    fresh.SetFrom(&shortBytes);
    fresh.SetFrom(static_cast<const std::vector<char>*>(nullptr));
    // Had either call marked the stamp valid with its zero tick, this would read 5000.
    EXPECT_EQ(fresh.EllapsedMS(), 0);   // still never set
    EXPECT_EQ(*fresh.GetBytes(), std::vector<char>(20, 0));

    VexaTime stamp = StampAt(kSaturday, 1000);
    std::vector<char> before = *stamp.GetBytes();
    stamp.SetFrom(&shortBytes);
    EXPECT_EQ(*stamp.GetBytes(), before);
}

// One move of a stamp by ms, with the calendar expected afterwards. Days of the week count from
// Sunday as 0.
struct MoveCase
{
    const char* name;
    int64_t from;
    int ms;
    const char* printed;
    int msPart;
    int dayOfWeek;
};

TEST_F(VexaTimeTest, SetFromMovesTickAndCalendarAcrossBoundaries)
{
    // Each row carries into a larger unit. In the leap day row, 23:59:59.500 plus 600 ms is
    // 00:00:00.100 on 1 March, a Friday; the last row borrows back into 29 February.
    const MoveCase cases[] = {
        {"minute", Utc(2024, 3, 9, 14, 5, 58, 0), 2500, "2024-03-09 14:06:00", 500, 6},
        {"hour", Utc(2024, 3, 9, 14, 59, 58, 0), 2500, "2024-03-09 15:00:00", 500, 6},
        {"day", Utc(2024, 3, 9, 23, 59, 58, 0), 2500, "2024-03-10 00:00:00", 500, 0},
        {"leap day", Utc(2024, 2, 29, 23, 59, 59, 500), 600, "2024-03-01 00:00:00", 100, 5},
        {"year", Utc(2024, 12, 31, 23, 59, 59, 999), 1, "2025-01-01 00:00:00", 0, 3},
        {"backwards", Utc(2024, 3, 1, 0, 0, 0, 100), -600, "2024-02-29 23:59:59", 500, 4},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        VexaTime start = StampAt(c.from, 1000);
        VexaTime end;
        end.SetFrom(&start, c.ms);
        EXPECT_STREQ(end.Print(), c.printed);
        EXPECT_EQ(end.MSPart(), c.msPart);
        // The weekday must be worked out again and not copied: the day row goes from Saturday, 6,
        // to Sunday, 0.
        EXPECT_EQ(Field(end, 8), c.dayOfWeek);
        EXPECT_EQ(VexaTime::DifferenceMS(&end, &start), c.ms);
        // The start tick of 1000 leaves room for the backwards row, which ends at 400 without
        // wrapping.
        EXPECT_EQ(Tick(end), static_cast<uint32_t>(1000 + c.ms));
    }
}

TEST_F(VexaTimeTest, SetFromWrapsTheTick)
{
    VexaTime start = StampAt(kSaturday, 0xFFFFFF00u);
    VexaTime end;
    end.SetFrom(&start, 0x200);
    // 0xFFFFFF00 + 0x200 passes 2^32 and leaves 0x100, yet the difference below is still 512.
    EXPECT_EQ(Tick(end), 0x00000100u);
    EXPECT_EQ(VexaTime::DifferenceMS(&end, &start), 0x200);
}

TEST_F(VexaTimeTest, SetFromANeverSetStampMovesOnlyTheTickAndBecomesValid)
{
    VexaTime never;
    VexaTime moved;
    moved.SetFrom(&never, 2500);
    EXPECT_EQ(Tick(moved), 2500u);
    // The never-set calendar is all zeros, which is no date to count from, so it stays zero while
    // the tick moves.
    for (int offset = 4; offset < 20; offset += 2)
        EXPECT_EQ(Field(moved, offset), 0) << "offset " << offset;
    tick_ = 3000;
    EXPECT_EQ(moved.EllapsedMS(), 500);   // valid now, unlike never
    EXPECT_EQ(never.EllapsedMS(), 0);
}

TEST_F(VexaTimeTest, SetFromAnImpossibleCalendarKeepsItUnchanged)
{
    std::vector<char> bytes(20, 0);
    // Only year, month and day are filled in; the tick, the weekday and the time of day stay zero.
    bytes[4] = static_cast<char>(0xE8);   // 2024
    bytes[5] = 0x07;
    bytes[6] = 2;                          // February
    bytes[10] = 30;                        // the 30th
    VexaTime odd;
    odd.SetFrom(&bytes);
    VexaTime moved;
    moved.SetFrom(&odd, 1000);
    // The seconds still read 00 although the stamp moved by 1000 ms: with no real date to add to,
    // only the tick advances.
    EXPECT_STREQ(moved.Print(), "2024-02-30 00:00:00");
    EXPECT_EQ(Tick(moved), 1000u);
}

TEST_F(VexaTimeTest, NullOtherChangesNothing)
{
    VexaTime stamp;
    stamp.SetFrom(static_cast<const VexaTime*>(nullptr), 100);
    tick_ = 100;
    // A stamp made valid with its tick still at 0 would read 100 here.
    EXPECT_EQ(stamp.EllapsedMS(), 0);
    EXPECT_EQ(VexaTime::DifferenceMS(&stamp, nullptr), 0);
    EXPECT_EQ(VexaTime::DifferenceMS(nullptr, &stamp), 0);
}

TEST_F(VexaTimeTest, DifferenceIsAWrapping32BitSubtraction)
{
    VexaTime late = StampAt(kSaturday, 0x00000010u);
    VexaTime early = StampAt(kSaturday, 0xFFFFFFF0u);
    // 0x10 - 0xFFFFFFF0 wraps to 0x20. The other way round gives 0xFFFFFFE0, which is -32 when
    // read as signed, so order is told correctly only for stamps less than 2^31 ms apart, about
    // 24.8 days.
    EXPECT_EQ(VexaTime::DifferenceMS(&late, &early), 32);
    EXPECT_EQ(VexaTime::DifferenceMS(&early, &late), -32);
}

TEST_F(VexaTimeTest, EllapsedIsZeroWhenNeverSetAndNegativeForAStampAhead)
{
    // A nonzero tick, so the 0 below comes from the stamp never having been set.
    tick_ = 12345;
    VexaTime fresh;
    EXPECT_EQ(fresh.EllapsedMS(), 0);

    // 0xFFFFF000 is 4096 ms short of the wrap, so adding 5000 puts the tick of end at 904.
    for (uint32_t now : {10000u, 0xFFFFF000u}) {   // the second crosses the wrap
        SCOPED_TRACE(now);
        VexaTime start = StampAt(kSaturday, now);
        VexaTime end;
        end.SetFrom(&start, 5000);
        EXPECT_EQ(end.EllapsedMS(), -5000);
        tick_ = now + 7000;
        EXPECT_EQ(end.EllapsedMS(), 2000);
        EXPECT_EQ(start.EllapsedMS(), 7000);
    }
}

TEST_F(VexaTimeTest, PrintCurrentTimeUsesOneSharedBuffer)
{
    wall_ = kSaturday;
    char* first = VexaTime::PrintCurrentTime();
    EXPECT_STREQ(first, "14:05:06:789");
    wall_ = Utc(2024, 3, 9, 1, 2, 3, 4);
    char* second = VexaTime::PrintCurrentTime();
    // The second call overwrites the text that first points to, so a caller must use or copy the
    // result before calling again.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "01:02:03:004");
}

} // namespace
