/*
 * Exercises the handshake between an owner, who requests suspend or resume, and a thread, which
 * answers through Advance. Advance returns the mode it found, while Mode shows the one left
 * behind. Both roles run on the test's own thread with sleeps recorded, so the order of steps is
 * fixed.
 */
#include "camera/controls/UpdateState.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/PlatformSleep.h"

using VexaCore::UpdateState;
using VexaCore::Platform::ScopedSleepRecorder;

TEST(UpdateState, TheThreadAnswersEachRequestOnceAndWorksOnlyWhenRunning)
{
    UpdateState state;
    EXPECT_EQ(state.Advance(), UpdateState::NotStarted);
    state.Start();
    EXPECT_EQ(state.Advance(), UpdateState::Running);

    ScopedSleepRecorder sleeps;
    state.Suspend();   // nobody answers: 50 polls
    EXPECT_EQ(state.Advance(), UpdateState::SuspendRequested);
    EXPECT_EQ(state.Mode(), UpdateState::Suspended);
    EXPECT_EQ(state.Advance(), UpdateState::Suspended);
    state.Resume();
    EXPECT_EQ(state.Advance(), UpdateState::ResumeRequested);
    EXPECT_EQ(state.Mode(), UpdateState::Running);
    // Suspend and Resume each gave up after 50 polls of 100 ms, which makes 100 entries of 100.
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(100, 100));
}

TEST(UpdateState, AResumeWrittenBetweenTheThreadsReadAndItsAnswerSurvives)
{
    UpdateState state;
    state.Start();
    ScopedSleepRecorder sleeps;
    state.Suspend();
    const int read = state.Mode();   // the thread reads 2 ...
    state.Resume();   // ... the owner asks to resume ...
    state.Answer(read);   // ... and the thread's 2 -> 3 does not overwrite it
    EXPECT_EQ(state.Mode(), UpdateState::ResumeRequested);
    EXPECT_EQ(state.Advance(), UpdateState::ResumeRequested);
    EXPECT_EQ(state.Mode(), UpdateState::Running);
}
