/*
 * Covers the small platform helpers: paths, clocks, error texts, sleeping, files, text formatting
 * and the message box presenter. Several of them keep replaceable state, so the tests install an
 * override, check what callers then see, and take it away again. Text helpers are checked at
 * buffer sizes where the output no longer fits. The message box test runs on several threads,
 * because replacing a presenter must wait for a box still shown through the old one, yet must not
 * wait when the call comes from inside a presenter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <latch>
#include <string>
#include <thread>

#include "platform/PlatformClock.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformMessageBox.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformSleep.h"
#include "platform/PlatformText.h"
#include "support/common/Eventually.h"
#include "support/common/TempFolder.h"

using namespace VexaCore::Platform;

namespace {

TEST(PlatformPaths, DataRootResolvesOverrideThenEnvironmentThenVarLib)
{
    const char* saved = std::getenv("VEXA_COMMON_APPDATA");
    // The text is copied because a later setenv may invalidate what getenv returned. After that,
    // saved serves only to tell an unset variable from an empty one.
    std::string restore = saved == nullptr ? "" : saved;

    setenv("VEXA_COMMON_APPDATA", "/srv/env", 1);
    EXPECT_EQ(PlatformPaths::DataRoot(), "/srv/env");
    PlatformPaths::SetDataRootOverride("/srv/override");
    EXPECT_EQ(PlatformPaths::DataRoot(), "/srv/override");
    // Null removes the override, which uncovers the environment value again.
    PlatformPaths::SetDataRootOverride(nullptr);
    EXPECT_EQ(PlatformPaths::DataRoot(), "/srv/env");
    unsetenv("VEXA_COMMON_APPDATA");
    EXPECT_EQ(PlatformPaths::DataRoot(), "/var/lib");
    // A variable that is set but empty counts as unset and falls through to the default.
    setenv("VEXA_COMMON_APPDATA", "", 1);
    EXPECT_EQ(PlatformPaths::DataRoot(), "/var/lib");

    if (saved != nullptr)
        setenv("VEXA_COMMON_APPDATA", restore.c_str(), 1);
    else
        unsetenv("VEXA_COMMON_APPDATA");
    EXPECT_EQ(PlatformPaths::ProgramFilesRoot(), "/opt");
}

TEST(PlatformPaths, TestsRunWithAPrivateDataRoot)
{
    // tests/with-appdata gives each test binary a fresh folder.
    std::string root = PlatformPaths::DataRoot();
    EXPECT_NE(root, "/var/lib");
    EXPECT_TRUE(PlatformFiles::IsFolder(root.c_str()));
}

TEST(PlatformPaths, SummaryFileHasItsFixedPathAndAnOverride)
{
    EXPECT_EQ(PlatformPaths::SummaryFile(), "/Debug/debug.txt");
    PlatformPaths::SetSummaryFileOverride("/tmp/x/debug.txt");
    EXPECT_EQ(PlatformPaths::SummaryFile(), "/tmp/x/debug.txt");
    PlatformPaths::SetSummaryFileOverride(nullptr);
    EXPECT_EQ(PlatformPaths::SummaryFile(), "/Debug/debug.txt");
}

TEST(PlatformClock, TwelveHourFormattingOfFixedTimes)
{
    std::tm t{};
    // A std::tm counts years from 1900 and months from 0, so 2 means March. Hour 13 becomes 01
    // under %I.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 13;
    t.tm_min = 5;
    t.tm_sec = 6;
    char out[80];
    PlatformClock::FormatTime(t, "%Y%m%d_%I%M%S", out, sizeof out);
    EXPECT_STREQ(out, "20240309_010506");
    // Midnight is 12, not 00, on a twelve-hour clock.
    t.tm_hour = 0;
    PlatformClock::FormatTime(t, "%I:%M:%S ", out, sizeof out);
    EXPECT_STREQ(out, "12:05:06 ");
    // The date needs eight characters and a terminator, so four bytes give a count of 0 and an
    // empty string, not a shortened date.
    char tiny[4];
    EXPECT_EQ(PlatformClock::FormatTime(t, "%Y%m%d", tiny, sizeof tiny), 0u);
    EXPECT_STREQ(tiny, "");
}

TEST(PlatformClock, UtcConversionsRoundTripAndRejectImpossibleDates)
{
    // 2024-03-09 14:05:06.789 UTC, a Saturday.
    const int64_t ms = 1709993106789LL;
    CalendarTime utc = PlatformClock::ToUtc(ms);
    EXPECT_EQ(utc.year, 2024);
    EXPECT_EQ(utc.month, 3);
    EXPECT_EQ(utc.day, 9);
    EXPECT_EQ(utc.dayOfWeek, 6);
    EXPECT_EQ(utc.hour, 14);
    EXPECT_EQ(utc.minute, 5);
    EXPECT_EQ(utc.second, 6);
    EXPECT_EQ(utc.millisecond, 789);
    int64_t back = 0;
    ASSERT_TRUE(PlatformClock::FromUtc(utc, &back));
    EXPECT_EQ(back, ms);
    // February 2024 has 29 days, so the 30th must be refused and not rolled over into March.
    CalendarTime bad = utc;
    bad.month = 2;
    bad.day = 30;
    EXPECT_FALSE(PlatformClock::FromUtc(bad, &back));
    bad = CalendarTime{};
    EXPECT_FALSE(PlatformClock::FromUtc(bad, &back));
}

TEST(PlatformClock, OverridesReplaceEachClockAndRestoreThePrevious)
{
    {
        ScopedCounterOverride counter([] { return int64_t{42}; });
        // This value is 16 below the 32-bit wrap, so passing it through a signed or narrower type
        // would show.
        ScopedTickOverride tick([] { return uint32_t{0xFFFFFFF0u}; });
        ScopedWallClockOverride wall([] { return int64_t{1709993106789LL}; });
        EXPECT_EQ(PlatformClock::PerformanceCounter(), 42);
        EXPECT_EQ(PlatformClock::TickMs(), 0xFFFFFFF0u);
        EXPECT_EQ(PlatformClock::UtcTime().year, 2024);
        {
            // Ending this inner override must bring back 42, the override it covered, and not the
            // real counter.
            ScopedCounterOverride inner([] { return int64_t{7}; });
            EXPECT_EQ(PlatformClock::PerformanceCounter(), 7);
        }
        EXPECT_EQ(PlatformClock::PerformanceCounter(), 42);
    }
    EXPECT_GT(PlatformClock::PerformanceCounter(), 1000);
    // The real counter runs at 1000000000 per second, so one count is a nanosecond.
    EXPECT_EQ(PlatformClock::PerformanceFrequency(), 1000000000LL);
    EXPECT_GT(PlatformClock::UtcTime().year, 2020);
}

TEST(PlatformError, TextCarriesTheWindowsLineEndAndOnlyKnownCodes)
{
    char out[200];
    EXPECT_TRUE(PlatformError::Text(ENOENT, out, sizeof out));
    EXPECT_STREQ(out, "No such file or directory\r\n");
    // The buffer still holds the previous text here, so the empty result shows that an unknown
    // code clears it.
    EXPECT_FALSE(PlatformError::Text(99999, out, sizeof out));
    EXPECT_STREQ(out, "");
    errno = EACCES;
    EXPECT_EQ(PlatformError::LastCode(), static_cast<unsigned long>(EACCES));
}

TEST(PlatformSleep, RecorderTakesTheWaitsOfItsOwnThreadAndNests)
{
    ScopedSleepRecorder outer;
    PlatformSleep::SleepMs(1000);
    {
        int observed = 0;
        // While the inner recorder lives, it alone receives the waits. The 500 and 5 therefore add
        // up to 505 here and are missing from the outer list, which ends as 1000 and 0, since a
        // wait of zero is recorded too.
        ScopedSleepRecorder inner([&](int ms) { observed += ms; });
        PlatformSleep::SleepMs(500);
        PlatformSleep::SleepMs(5);
        EXPECT_EQ(inner.Sleeps(), (std::vector<int>{500, 5}));
        EXPECT_EQ(observed, 505);
    }
    PlatformSleep::SleepMs(0);
    EXPECT_EQ(outer.Sleeps(), (std::vector<int>{1000, 0}));
    EXPECT_EQ(outer.TotalMs(), 1000);
}

TEST(PlatformFiles, FoldersFilesAndSeparators)
{
    VexaTest::TempFolder temp;
    std::string folder = temp.File("one");
    EXPECT_TRUE(PlatformFiles::CreateFolder(folder.c_str()));
    EXPECT_TRUE(PlatformFiles::CreateFolder(folder.c_str()));       // existing is fine
    EXPECT_FALSE(PlatformFiles::CreateFolder(temp.File("a/b").c_str()));   // one level only
    EXPECT_FALSE(PlatformFiles::IsRegularFile(folder.c_str()));
    std::string file = folder + "/f.txt";
    ASSERT_TRUE(VexaTest::WriteWholeFile(file, "x"));
    // An existing folder counts as success, but a file of the same name does not, because the
    // caller would have no folder to use.
    EXPECT_FALSE(PlatformFiles::CreateFolder(file.c_str()));
    EXPECT_TRUE(PlatformFiles::IsRegularFile(file.c_str()));
    // RemoveFile refuses folders, and it reports false for a file that is already gone.
    EXPECT_FALSE(PlatformFiles::RemoveFile(folder.c_str()));
    EXPECT_TRUE(PlatformFiles::RemoveFile(file.c_str()));
    EXPECT_FALSE(PlatformFiles::RemoveFile(file.c_str()));
    EXPECT_EQ(PlatformFiles::ToForwardSlashes("\\Vexa\\VexaCamerasDLL\\Debug\\"), "/Vexa/VexaCamerasDLL/Debug/");
    EXPECT_EQ(PlatformFiles::ParentOf("/Debug/debug.txt"), "/Debug");
    // A file directly under the root keeps "/" as its parent, while a bare name has no parent and
    // gives an empty string.
    EXPECT_EQ(PlatformFiles::ParentOf("/debug.txt"), "/");
    EXPECT_EQ(PlatformFiles::ParentOf("debug.txt"), "");
}

TEST(PlatformText, FormatCutsTerminatesAndCounts)
{
    // Five bytes hold four characters and the terminator. The result is the number of characters
    // kept, 4, and not the 7 that snprintf would report. Size 1 leaves room for the terminator
    // only, and size 0 must leave the buffer untouched, which the 'z' shows.
    char out[5];
    EXPECT_EQ(PlatformText::Format(out, 5, "%s", "abcdefg"), 4);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(PlatformText::Format(out, 1, "%d", 12), 0);
    EXPECT_STREQ(out, "");
    out[0] = 'z';
    EXPECT_EQ(PlatformText::Format(out, 0, "%d", 12), 0);
    EXPECT_EQ(out[0], 'z');
    EXPECT_EQ(PlatformText::Format(nullptr, 5, "%d", 12), 0);
}

// The presenter a host replaces may still be showing a box on another thread; its context is
// the host's, which frees it once SetPresenter returns.
struct SlowPresenter
{
    std::atomic<int> calls{0};
    std::latch inside{1};
    std::latch release{1};
    std::atomic<bool> returning{false};

    static MessageBoxAnswer Present(void* context, const char*, const char*, MessageBoxKind)
    {
        auto* self = static_cast<SlowPresenter*>(context);
        // The probes below can still land here before the replacement is made. They come from the
        // thread that later opens release, so if they waited too, the test would never finish.
        if (self->calls.fetch_add(1) > 0)
            return MessageBoxAnswer::Cancel;   // only the first box stays up
        self->inside.count_down();
        self->release.wait();
        // Set after the wait, so it is true only once the first box has been let go.
        self->returning.store(true);
        return MessageBoxAnswer::OK;
    }
};

// A global because QuickPresent is installed with a null context and has nowhere else to count.
std::atomic<int> g_quickBoxes{0};

MessageBoxAnswer QuickPresent(void*, const char*, const char*, MessageBoxKind)
{
    g_quickBoxes.fetch_add(1);
    return MessageBoxAnswer::Yes;
}

MessageBoxAnswer ReplacesItself(void*, const char*, const char*, MessageBoxKind)
{
    // Runs while this presenter's own box is still being shown. Waiting for that box to end would
    // be waiting for itself.
    PlatformMessageBox::SetPresenter(&QuickPresent, nullptr);
    return MessageBoxAnswer::No;
}

TEST(PlatformMessageBox, ReplacingThePresenterWaitsForABoxStillShownThroughTheOldOne)
{
    g_quickBoxes.store(0);
    SlowPresenter old;
    PlatformMessageBox::SetPresenter(&SlowPresenter::Present, &old);
    std::thread showing([] { PlatformMessageBox::Show("text", "caption", MessageBoxKind::OK); });
    // Makes sure the box that stays up belongs to the showing thread. Otherwise a probe could be
    // the first call and block the main thread.
    old.inside.wait();

    std::atomic<bool> oldHadReturned{false};
    std::thread replacing([&] {
        PlatformMessageBox::SetPresenter(&QuickPresent, nullptr);
        // Sampled as soon as SetPresenter returns: false here means that it did not wait for the
        // old box.
        oldHadReturned.store(old.returning.load());
    });
    // Once a box reaches the new presenter, the replacement has been made and, the old box
    // being still up, SetPresenter can only be waiting.
    ASSERT_TRUE(VexaTest::Eventually([] {
        PlatformMessageBox::Show("probe", "caption", MessageBoxKind::YesNo);
        return g_quickBoxes.load() > 0;
    }));
    // The release must come before the joins, since both threads depend on the old box ending.
    old.release.count_down();
    replacing.join();
    showing.join();
    EXPECT_TRUE(oldHadReturned.load()) << "SetPresenter returned while the old box was up";

    // From inside a presenter, the replacement cannot wait for its own box.
    PlatformMessageBox::SetPresenter(&ReplacesItself, nullptr);
    // The async policy forces a separate thread. A deferred task would not have started, and
    // wait_for would report deferred instead of ready.
    auto box = std::async(std::launch::async, [] {
        return PlatformMessageBox::Show("text", "caption", MessageBoxKind::YesNo);
    });
    ASSERT_EQ(box.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The box already open keeps its own answer, No, although its presenter was replaced
    // meanwhile. The next box goes to QuickPresent and answers Yes.
    EXPECT_EQ(box.get(), MessageBoxAnswer::No);
    EXPECT_EQ(PlatformMessageBox::Show("text", "caption", MessageBoxKind::YesNo),
              MessageBoxAnswer::Yes);
    // The presenter outlives the test, so it is cleared here and later tests do not inherit this
    // one.
    PlatformMessageBox::SetPresenter(nullptr, nullptr);
}

} // namespace
