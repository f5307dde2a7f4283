/*
 * Passes pause and resume requests from an owner to a polling thread through one atomic mode word,
 * which also carries the answers back.
 */
#include "camera/controls/UpdateState.h"

#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

void UpdateState::Suspend()
{
    RequestAndWait(SuspendRequested, Suspended);
}

void UpdateState::Resume()
{
    RequestAndWait(ResumeRequested, Running);
}

void UpdateState::RequestAndWait(int request, int answer)
{
    if (mode_.load() == NotStarted)
        return;
    mode_.store(request);
    // Gives up after about five seconds without telling the caller; the request stays in the word,
    // so the thread can still answer it later.
    for (int round = 0; round < PollRounds; ++round) {
        if (mode_.load() == answer)
            return;
        ThreadSleeper::SleepMS(PollMs);
    }
}

int UpdateState::Advance()
{
    // Returns the mode from before the answer: the pass that accepts a resume returns 4, and the
    // next can return 1.
    const int mode = mode_.load();
    Answer(mode);
    return mode;
}

void UpdateState::Answer(int modeRead)
{
    int expected = modeRead;
    if (modeRead == SuspendRequested)
        mode_.compare_exchange_strong(expected, Suspended);
    else if (modeRead == ResumeRequested)
        mode_.compare_exchange_strong(expected, Running);
}

}   // namespace VexaCore
