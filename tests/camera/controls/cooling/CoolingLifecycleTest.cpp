#include "camera/controls/cooling/TemperatureControlBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/camera/RecordingControls.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"

using namespace VexaTest;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The real worker on the real clock. Only lower bounds are checked: a loaded machine makes the
// passes later, never earlier.
TEST(CoolingLifecycle, TheWorkerRefreshesAboutOnceASecondAndShutdownEndsIt)
{
    FakeCameraIO io;
    CallJournal journal{&io};
    const steady_clock::time_point start = steady_clock::now();
    RecordingCooler cooler(&io, &journal, RecordingCooler::Probe{});
    ASSERT_TRUE(journal.WaitForCount("DoUpdate", 3, 60000));

    const std::vector<JournalEntry> passes = journal.Entries("DoUpdate");
    EXPECT_EQ(passes[0].ints, std::vector<int64_t>({0}));   // the constructor's, before the thread
    EXPECT_EQ(passes[1].ints, std::vector<int64_t>({1}));   // the worker's
    EXPECT_GE(passes[1].stamp - start, milliseconds(900));
    EXPECT_GE(passes[2].stamp - passes[1].stamp, milliseconds(990));
    for (const JournalEntry& pass : passes)
        EXPECT_TRUE(pass.ioHeld);

    cooler.Shutdown(true);
    EXPECT_FALSE(cooler.WorkerRunning());
}
