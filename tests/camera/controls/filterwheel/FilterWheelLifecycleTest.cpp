#include "camera/controls/filterwheel/FilterWheelBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/camera/RecordingControls.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"

using namespace VexaTest;
using std::chrono::milliseconds;

// The real worker on the real clock. Only lower bounds and absences are checked: a loaded
// machine makes the polls later and fewer, never earlier or more.
TEST(FilterWheelLifecycle, TheWheelPollsOnlyOnceStartedAndThenAbout5TimesASecond)
{
    FakeCameraIO io;
    CallJournal journal{&io};
    RecordingWheel wheel(&io, &journal, RecordingWheel::Status{});
    CallJournal idleJournal{&io};
    RecordingWheel idle(&io, &idleJournal, RecordingWheel::Status{});
    ASSERT_EQ(journal.Count("DoUpdateFilterWheelInfo"), 1u);   // the first read, at once

    // Past the worker's first second and 300 ms more: still nothing without StartUpdating.
    std::this_thread::sleep_for(milliseconds(1300));
    EXPECT_EQ(journal.Count("DoUpdateFilterWheelInfo"), 1u);
    // A wheel waiting for its start ends on Shutdown, without ever polling.
    idle.Shutdown(true);
    EXPECT_FALSE(idle.WorkerRunning());
    EXPECT_EQ(idleJournal.Count("DoUpdateFilterWheelInfo"), 1u);

    wheel.StartUpdating();
    ASSERT_TRUE(journal.WaitForCount("DoUpdateFilterWheelInfo", 4, 60000));
    const std::vector<JournalEntry> reads = journal.Entries("DoUpdateFilterWheelInfo");
    EXPECT_GE(reads[3].stamp - reads[2].stamp, milliseconds(190));
    EXPECT_GE(reads[2].stamp - reads[1].stamp, milliseconds(190));
    wheel.Shutdown(true);
    EXPECT_FALSE(wheel.WorkerRunning());
}
