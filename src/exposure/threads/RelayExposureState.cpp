/*
 * Hands one exposure from a calling thread to the worker, and the finished image back to readers.
 * Start and Cancel change the state under one lock and signal the worker, which fills the back
 * record and bytes and then calls Publish and SetReady. Image readers take no lock here: they load
 * atomic pointers and flags.
 */
#include "exposure/threads/RelayExposureState.h"

#include "core/threading/ScopedLock.h"

namespace VexaCore {

// Record 0 is published from the outset while back_ is 1, so PublishedInfo is never null, even
// before the first image.
RelayExposureState::RelayExposureState(bool useMapping)
    : buffers_(useMapping), publishedInfo_(&records_[0]), publishedBuffer_(buffers_.Current())
{}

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
    // Adding 0.5 before the cast rounds to the nearest millisecond: 1.2346 s gives 1235.1, stored
    // as 1235.
    endTime_.SetFrom(&startTime_, static_cast<int>(seconds * 1000 + 0.5));
    lastExposureLength_.store(seconds);

    if (wasReady)
        imageReadyChanged_.Fire();
    // Last, with release: the worker that sees Waiting sees the snapshot and the length. Only
    // a start leaves Idle, so the change always fires.
    state_.Set(ExposureState::Waiting);
    startTimeChanged_.Fire();

    worker.Signal();
    return true;
}

bool RelayExposureState::Cancel(VexaWorker& worker)
{
    ScopedLock<VexaLock> hold(startLock_);
    if (state_.Abort())
        worker.Signal();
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
