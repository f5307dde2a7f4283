/*
 * Runs the call journal under load from several threads, in its strict mode about the I/O lock,
 * and with sleeps recorded in place of being spent. Calls go in through Record and are read back
 * as entries, counts or violations. Where the journal is expected to fail a test, gtest's
 * failure-catching macro turns that failure into the expected result.
 */
#include "support/common/CallJournal.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/PlatformSleep.h"
#include "support/common/FakeCameraIO.h"

using namespace VexaTest;

TEST(CallJournal, ManyThreadsGetUniqueIncreasingNumbersAndSteadyStamps)
{
    constexpr int kThreads = 8;
    constexpr int kCalls = 1000;
    FakeCameraIO io;
    CallJournal journal(&io);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Odd threads hold the I/O lock for every other call.
                const bool hold = t % 2 == 1 && i % 2 == 0;
                if (hold)
                    io.Lock();
                // The numbers carry the thread, the call's index and the hold flag, so the checks
                // below can tell from an entry alone what it should say.
                journal.Record("Fake" + std::to_string(t), "Op", {t, i, hold});
                if (hold)
                    io.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<JournalEntry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kCalls));
    std::map<std::thread::id, const JournalEntry*> last;
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& entry = entries[i];
        // Numbers start at 1 and run without gaps in the order of the entries.
        EXPECT_EQ(entry.sequence, i + 1);
        // An even thread may record while an odd one holds the lock and must still show false, so
        // the flag has to be about the calling thread.
        EXPECT_EQ(entry.ioHeld, entry.ints.at(2) == 1) << entry.Describe();
        // The lookup inserts null for a thread seen for the first time, which skips the comparison
        // for its first entry.
        if (const JournalEntry* previous = last[entry.thread]) {
            EXPECT_LE(previous->stamp, entry.stamp);
            EXPECT_EQ(previous->ints.at(1) + 1, entry.ints.at(1));   // each thread's calls in order
        }
        last[entry.thread] = &entry;
    }
    // No thread is joined until all have started, so an id cannot be reused and eight threads give
    // eight keys.
    EXPECT_EQ(last.size(), static_cast<size_t>(kThreads));
    // A count takes either the device and operation or the operation alone: 1000 for one thread's
    // device, 8000 for all.
    EXPECT_EQ(journal.Count("Fake3.Op"), static_cast<size_t>(kCalls));
    EXPECT_EQ(journal.Count("Op"), static_cast<size_t>(kThreads * kCalls));
}

TEST(CallJournal, StrictModeReportsACallWithoutTheIOLock)
{
    FakeCameraIO io;
    auto journal = std::make_unique<CallJournal>(&io);
    journal->RequireIO(true);
    io.Lock();
    journal->Record("Device", "Locked");
    io.Unlock();
    journal->Record("Device", "Unlocked", {5});
    EXPECT_EQ(journal->Violations(),
              std::vector<std::string>{"Device.Unlocked(5) called without the I/O lock"});
    // Destroying the journal reports violations nobody announced; the pointer lets that happen
    // inside the macro.
    EXPECT_NONFATAL_FAILURE(journal.reset(), "Device.Unlocked(5) called without the I/O lock");

    // Announced, the same violation passes; announced and absent, it fails.
    CallJournal announced(&io);
    announced.RequireIO(true);
    announced.ExpectViolation("Unlocked");
    announced.Record("Device", "Unlocked");
    announced.CheckViolations();

    CallJournal absent(&io);
    absent.ExpectViolation("Unlocked");
    EXPECT_NONFATAL_FAILURE(absent.CheckViolations(), "did not happen: Unlocked");
}

TEST(CallJournal, WaitsForCallsFromOtherThreadsAndCapturesSleeps)
{
    CallJournal journal;
    std::thread caller([&] {
        // The capture is taken on the thread that sleeps and lives until the lambda returns, so it
        // covers the sleep below.
        auto sleeps = journal.CaptureSleeps();
        VexaCore::Platform::PlatformSleep::SleepMs(60000);   // recorded, not spent
        journal.Record("Device", "Read", {}, {0x01, 0x02});
    });
    EXPECT_TRUE(journal.WaitForCount("Device.Read", 1, 10000));
    caller.join();
    EXPECT_EQ(journal.Ops(), (std::vector<std::string>{"Sleep", "Read"}));
    EXPECT_EQ(journal.Entries("Sleep").at(0).ints, std::vector<int64_t>{60000});
    EXPECT_EQ(journal.Entries("Read").at(0).bytes, (WireBytes{0x01, 0x02}));
    // There is one Read, and a timeout of 0 gives the answer without waiting.
    EXPECT_FALSE(journal.WaitForCount("Read", 2, 0));

    journal.Clear();
    EXPECT_EQ(journal.Size(), 0u);
    // Sleep and Read took numbers 1 and 2, so this call gets 3 although the journal is empty.
    EXPECT_EQ(journal.Record("Device", "Next"), 3u);   // numbers go on after a clear
}
