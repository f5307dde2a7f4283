/*
 * Records the exposure state at every change notification, so a test can wait for cycles to end
 * and inspect the path taken. OnChange appends under the mutex and wakes waiters; States and
 * Describe work on the copy that Steps returns. IsAllowed judges a single transition and does not
 * touch the recorded trail.
 */
#include "support/exposure/ExposureStateTrail.h"

#include <chrono>

namespace VexaTest {

using VexaCore::ExposureState;

ExposureStateTrail::ExposureStateTrail(VexaCore::IExposureInfo* info)
    : info_(info), recorder_(info->ExposureStateChanged(), [this] { OnChange(); })
{}

void ExposureStateTrail::OnChange()
{
    // State, thread and image flag are read on the notifying thread before the lock is taken, so
    // calls into info_ never run under mutex_.
    Step step{info_->GetExposureState(), std::this_thread::get_id(), info_->GetIsImageReady()};
    {
        std::lock_guard<std::mutex> hold(mutex_);
        steps_.push_back(step);
    }
    changed_.notify_all();
}

std::vector<ExposureStateTrail::Step> ExposureStateTrail::Steps() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return steps_;
}

std::vector<ExposureState> ExposureStateTrail::States() const
{
    std::vector<ExposureState> states;
    for (const Step& step : Steps())
        states.push_back(step.state);
    return states;
}

bool ExposureStateTrail::WaitForIdle(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Idle steps are counted from the start of the trail, not from this call. After Waiting,
    // Exposing, Idle, Waiting, n = 1 returns at once and n = 2 waits for another Idle; n of 0 or
    // less is met immediately.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        int idle = 0;
        for (const Step& step : steps_)
            idle += step.state == ExposureState::Idle ? 1 : 0;
        return idle >= n;
    });
}

std::string ExposureStateTrail::Describe() const
{
    std::string text;
    for (const Step& step : Steps())
        text += std::string(text.empty() ? "" : " ") + Name(step.state);
    return text;
}

const char* ExposureStateTrail::Name(ExposureState state)
{
    switch (state) {
        case ExposureState::Idle:
            return "Idle";
        case ExposureState::Waiting:
            return "Waiting";
        case ExposureState::Exposing:
            return "Exposing";
        case ExposureState::Downloading:
            return "Downloading";
        case ExposureState::Aborting:
            return "Aborting";
        case ExposureState::TriggeredDownload:
            return "TriggeredDownload";
    }
    return "unknown";
}

// A repeated state is refused first, which also rules out Aborting to Aborting. Any other busy
// state may move to Aborting, but Idle may not.
bool ExposureStateTrail::IsAllowed(ExposureState from, ExposureState to)
{
    if (from == to)
        return false;
    if (to == ExposureState::Aborting)
        return from != ExposureState::Idle;
    switch (from) {
        case ExposureState::Idle:
            return to == ExposureState::Waiting;
        // A cycle may end (fail, or publish at once) from any busy state.
        case ExposureState::Waiting:
        case ExposureState::Exposing:
        case ExposureState::Downloading:
            // The comparison uses the enum's numeric order, so these states may skip ahead but not
            // go back except to Idle. Reordering the enum would change which moves pass.
            return to == ExposureState::Idle || to > from;
        case ExposureState::TriggeredDownload:
            return to == ExposureState::Idle || to == ExposureState::Downloading;
        case ExposureState::Aborting:
            return to == ExposureState::Idle;
    }
    return false;
}

}   // namespace VexaTest
