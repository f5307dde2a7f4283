#include "exposure/threads/RelayExposureState.h"

#include "core/threading/ScopedLock.h"

namespace VexaCore {

RelayExposureState::RelayExposureState(bool useMapping)
    : buffers_(useMapping), publishedInfo_(&records_[0]), publishedBuffer_(buffers_.Current())
{}

ExposureState RelayExposureState::GetState() const
{
    return static_cast<ExposureState>(state_.load(std::memory_order_acquire));
}

bool RelayExposureState::IsState(ExposureState state) const
{
    return state_.load(std::memory_order_acquire) == static_cast<int>(state);
}

bool RelayExposureState::Start(IVexaCameraExposureDetails* details, float seconds,
                               VexaWorker& worker)
{
    ScopedLock<VexaLock> hold(startLock_);
    if (!IsState(ExposureState::Idle))
        return false;

    snapshot_.SetFrom(details);
    const bool wasReady = imageReady_.exchange(false, std::memory_order_acq_rel);
    imageFailed_.store(false, std::memory_order_release);
    startTime_.SetToNow();
    endTime_.SetFrom(&startTime_, static_cast<int>(seconds * 1000 + 0.5));
    lastExposureLength_.store(seconds);

    if (wasReady)
        imageReadyChanged_.Fire();
    // Last, with release: the worker that sees Waiting sees the snapshot and the length.
    state_.store(static_cast<int>(ExposureState::Waiting), std::memory_order_release);
    stateChanged_.Fire();
    startTimeChanged_.Fire();

    worker.Signal();
    return true;
}

bool RelayExposureState::Cancel(VexaWorker& worker)
{
    ScopedLock<VexaLock> hold(startLock_);
    // From the state the worker left, never over an Idle it reached meanwhile.
    int current = state_.load();
    for (;;) {
        if (current == static_cast<int>(ExposureState::Idle))
            return true;
        if (current == static_cast<int>(ExposureState::Aborting) ||
            state_.compare_exchange_weak(current, static_cast<int>(ExposureState::Aborting)))
            break;
    }
    if (current != static_cast<int>(ExposureState::Aborting))
        stateChanged_.Fire();
    worker.Signal();
    return true;
}

void RelayExposureState::SetState(ExposureState state)
{
    if (state_.exchange(static_cast<int>(state)) != static_cast<int>(state))
        stateChanged_.Fire();
}

bool RelayExposureState::EnterState(ExposureState from, ExposureState to)
{
    int expected = static_cast<int>(from);
    if (!state_.compare_exchange_strong(expected, static_cast<int>(to)))
        return false;
    stateChanged_.Fire();
    return true;
}

void RelayExposureState::Publish()
{
    buffers_.Switch();
    publishedInfo_.store(&records_[back_], std::memory_order_release);
    publishedBuffer_.store(buffers_.Current(), std::memory_order_release);
    back_ = 1 - back_;
}

void RelayExposureState::SetReady(bool fire)
{
    if (!imageReady_.exchange(true, std::memory_order_acq_rel) && fire)
        imageReadyChanged_.Fire();
}

}   // namespace VexaCore
