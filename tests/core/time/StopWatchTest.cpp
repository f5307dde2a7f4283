/*
 * Checks the stopwatch and its console variant against a counter that the tests supply, so elapsed
 * times come out exact instead of depending on real waiting. In the fixture the counter stands
 * still until a test adds to now_. The console tests install their own counters, and one of them
 * moves on at every read to expose how many reads happen and in what order. The last test sends a
 * lap through VexaDebug and compares what reaches the callback with what reaches the file.
 */
#include "core/time/StopWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/diagnostics/DebugHelper.h"
#include "core/diagnostics/VexaDebug.h"
#include "core/time/StopWatchConsole.h"
#include "platform/PlatformClock.h"
#include "support/common/RecordingLog.h"
#include "support/common/TempFolder.h"

using VexaCore::DebugHelper;
using VexaCore::StopWatch;
using VexaCore::StopWatchConsole;
using VexaCore::VexaDebug;
using VexaCore::Platform::PlatformClock;
using VexaCore::Platform::ScopedCounterOverride;
using VexaCore::Platform::ScopedWallClockOverride;
using VexaTest::ListFolder;
using VexaTest::ReadWholeFile;
using VexaTest::RecordingLog;
using VexaTest::TempFolder;

namespace {

constexpr int64_t kMs = 1000000;   // counts per millisecond at the platform's 1 GHz frequency

class StopWatchTest : public ::testing::Test
{
protected:
    // Starts at 5 ms, so a watch that reported the raw counter would not read 0. Declared before
    // hook_, whose lambda reads it: members are destroyed in reverse order, so the hook goes
    // first.
    std::atomic<int64_t> now_{5 * kMs};
    ScopedCounterOverride hook_{[this] { return now_.load(); }};
};

TEST_F(StopWatchTest, ElapsedTruncatesToWholeMilliseconds)
{
    StopWatch watch;
    EXPECT_EQ(watch.EllapsedMS(), 0);
    // One count short of 2 ms: rounding would give 2 here, truncation gives 1, and the single
    // count added next tips it over.
    now_ += 1999999;
    EXPECT_EQ(watch.EllapsedMS(), 1);
    now_ += 1;
    EXPECT_EQ(watch.EllapsedMS(), 2);
}

TEST_F(StopWatchTest, LapMovesTheLapMarkAndResetMovesTheStart)
{
    StopWatch watch;
    now_ += 10 * kMs;
    EXPECT_EQ(watch.LapTime(), 10);
    EXPECT_EQ(watch.LapTime(), 0);
    EXPECT_EQ(watch.EllapsedMS(), 10);   // the lap left the start alone

    now_ += 5 * kMs;
    watch.Reset();
    now_ += 3 * kMs;
    EXPECT_EQ(watch.EllapsedMS(), 3);
    // The lap mark was set at 15 ms and the counter is now at 23, hence 8; the reset happened at
    // 20.
    EXPECT_EQ(watch.LapTime(), 8);       // the reset left the lap alone
}

TEST_F(StopWatchTest, MoveBackDatesStartAndLap)
{
    StopWatch watch;
    // The counter stands at only 5 ms, so this start lies before count zero and the difference
    // must be signed.
    watch.MoveBackMS(999);
    EXPECT_EQ(watch.EllapsedMS(), 999);
    watch.MoveBackMS(2);
    EXPECT_EQ(watch.EllapsedMS(), 1001);
    EXPECT_EQ(watch.LapTime(), 1001);
    EXPECT_EQ(watch.LapTime(), 0);
    EXPECT_EQ(watch.EllapsedMS(), 1001);
}

TEST(StopWatchConsoleTest, ProcessInstanceExistsFromLoad)
{
    ASSERT_NE(StopWatchConsole::App(), nullptr);
    EXPECT_EQ(StopWatchConsole::App(), &StopWatchConsole::app);
}

TEST(StopWatchConsoleTest, LogsLapsAndTimesWithAnExtraLineEnd)
{
    // Every read of the counter moves it on by 1 ms, so the number of reads shows: the
    // constructor reads the lap mark (0) and then the start once more (1).
    std::atomic<int64_t> reads{0};
    ScopedCounterOverride hook([&reads] { return reads.fetch_add(1) * kMs; });
    RecordingLog log;

    StopWatchConsole watch;
    watch.AddLap("load");     // read 2, lap from 0
    watch.AddTime("total");   // read 3, from start 1; then the reset reads 4
    watch.AddTime("again");   // read 5, from 4; the reset reads 6
    watch.AddLap(nullptr);    // read 7, lap from 2

    // AddTime leaves the lap mark alone, so the last lap spans reads 2 to 7. A null name leaves
    // nothing before the tab.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"load\t2ms\r\n", "total\t2ms\r\n",
                                                      "again\t1ms\r\n", "\t5ms\r\n"}));
}

std::vector<std::string> g_lines;

// The callback is set as a plain function pointer, which cannot carry captured state, so the lines
// collect in a global that the test clears first.
void Remember(const char* text)
{
    g_lines.push_back(text);
}

TEST(StopWatchConsoleTest, ALapReachesTheLogWithItsExtraLineEnd)
{
    std::atomic<int64_t> now{0};
    ScopedCounterOverride counter([&now] { return now.load(); });
    // 2024-03-09 14:05:06 local time, so the file line begins "02:05:06 ".
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    // mktime yields seconds and the clock hook wants milliseconds. Going through local time keeps
    // the expected text the same in every time zone.
    const int64_t wall = static_cast<int64_t>(std::mktime(&local)) * 1000;
    ScopedWallClockOverride clock([wall] { return wall; });
    TempFolder temp;
    g_lines.clear();
    {
        VexaDebug log;
        log.SetDebugDir(temp.Path().c_str());
        log.SetAllowFileWriting(true);
        log.SetDebugCallback(&Remember);
        DebugHelper::Set(&log);

        StopWatchConsole watch;
        now = 42 * kMs + 999;
        watch.AddLap("load");

        // Unhooked before log leaves the scope, so the helper is not left with a pointer to a
        // destroyed object.
        DebugHelper::Set(nullptr);
    }
    EXPECT_EQ(g_lines, std::vector<std::string>{"load\t42ms\r\n"});
    ASSERT_EQ(temp.Entries(), std::vector<std::string>{"Debug_20240309_020506.txt"});
    EXPECT_EQ(ReadWholeFile(temp.File("Debug_20240309_020506.txt")), "02:05:06 load\t42ms\r\n\r\n");
}

} // namespace
