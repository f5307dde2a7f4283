/*
 * Suspends the calling thread, or hands the request to a recorder that the same thread has
 * installed. Recorders form a stack linked through previous_, with a thread-local pointer to the
 * top, so no lock is needed and other threads keep sleeping for real.
 */
#include "platform/PlatformSleep.h"

#include <cerrno>
#include <ctime>

namespace VexaCore::Platform {

namespace {
thread_local ScopedSleepRecorder* t_recorder = nullptr;
}

// Record comes first in the test, so a recorder also sees zero and negative requests.
void PlatformSleep::SleepMs(int ms)
{
    if (ScopedSleepRecorder::Record(ms) || ms <= 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec has to stay below one second.
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early with the unslept time in left, so the loop waits only for the
    // remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ScopedSleepRecorder::ScopedSleepRecorder() : previous_(t_recorder)
{
    t_recorder = this;
}

ScopedSleepRecorder::ScopedSleepRecorder(std::function<void(int)> observer)
    : observer_(std::move(observer)), previous_(t_recorder)
{
    t_recorder = this;
}

ScopedSleepRecorder::~ScopedSleepRecorder()
{
    // Recorders must go in reverse order of creation, on the thread that made them, or t_recorder
    // would point at a dead one.
    t_recorder = previous_;
}

int ScopedSleepRecorder::TotalMs() const
{
    int total = 0;
    for (int ms : sleeps_)
        total += ms;
    return total;
}

bool ScopedSleepRecorder::Record(int ms)
{
    ScopedSleepRecorder* recorder = t_recorder;
    if (recorder == nullptr)
        return false;
    recorder->sleeps_.push_back(ms);
    if (recorder->observer_)
        recorder->observer_(ms);
    return true;
}

} // namespace VexaCore::Platform
