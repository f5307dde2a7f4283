/*
 * Simulates exposure cycles with a state machine shared by callers and a worker thread.
 * StartExposure takes the state from Idle to Waiting and then sets a request, which Body picks up
 * and RunCycle carries through the gates to Publish, Fail or Abort. A cancel and the worker's
 * forward steps move the atomic state by compare-and-exchange, so they cannot both win the same
 * step. Flags behind mutex_ are signalled through changed_, and events fire with the mutex
 * released so that handlers can call back in. Start must run before a taken exposure can progress.
 */
#include "support/exposure/FakeExposureThread.h"

#include <chrono>
#include <cstdint>

#include "support/common/CallJournal.h"

namespace VexaTest {

using VexaCore::ExposureState;

namespace {

int Index(ExposureState state)
{
    return static_cast<int>(state);
}

}   // namespace

FakeExposureThread::FakeExposureThread(CallJournal* journal, std::string label)
    : journal_(journal),
      label_(std::move(label)),
      info_(&ownInfo_),
      buffer_(&ownBuffer_),
      windowMessage_(journal),
      worker_("FakeExposureThread", 20)
{}

FakeExposureThread::~FakeExposureThread()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the mutex: a worker that has just tested its condition but is not yet asleep
        // could otherwise miss the wake-up, and Join would wait forever.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.Join();
}

void FakeExposureThread::Journal(const char* op, std::vector<int64_t> ints)
{
    if (journal_ != nullptr)
        journal_->Record(label_, op, std::move(ints));
}

// --- Readers

ExposureState FakeExposureThread::GetExposureState()
{
    return static_cast<ExposureState>(state_.load());
}

bool FakeExposureThread::GetIsImageReady()
{
    return imageReady_.load();
}

bool FakeExposureThread::GetImageFailed()
{
    return imageFailed_.load();
}

int FakeExposureThread::GetImageDownloadPercent()
{
    return percent_.load();
}

const VexaCore::IImageInfo* FakeExposureThread::GetImageInfo()
{
    // Null until the first image is published. A new start clears image-ready but leaves this
    // pointer at the last published image.
    return publishedInfo_.load();
}

const VexaCore::IImageBuffer* FakeExposureThread::GetImageBuffer()
{
    return publishedBuffer_.load();
}

float FakeExposureThread::GetLastExposureLength()
{
    return lastLength_.load();
}

const VexaCore::IVexaTime* FakeExposureThread::GetExposureStartTime()
{
    return &startTime_;
}

const VexaCore::IVexaTime* FakeExposureThread::GetExposureEndTime()
{
    return &endTime_;
}

// --- Control

bool FakeExposureThread::StartExposure(VexaCore::IVexaCameraExposureDetails* details, float seconds,
                                       bool awaitingTrigger, bool overlapped)
{
    // Rounds to the nearest millisecond: 0.0016 s gives 1.6 + 0.5 = 2.1, journaled as 2.
    Journal("StartExposure",
            {static_cast<int64_t>(seconds * 1000.0f + 0.5f), awaitingTrigger, overlapped});
    bool clearedReady = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (refuse_ || state_.load() != Index(ExposureState::Idle) || requested_)
            return false;
        snapshot_.SetFrom(details);
        awaitingTrigger_ = awaitingTrigger;
        overlapped_ = overlapped;
        startTime_.SetToNow();
        endTime_.SetFrom(&startTime_, static_cast<int>(seconds * 1000.0f + 0.5f));
        lastLength_.store(seconds);
        clearedReady = imageReady_.exchange(false);
        imageFailed_.store(false);
        state_.store(Index(ExposureState::Waiting));
    }
    if (clearedReady)
        imageReadyChanged_.Fire();
    stateChanged_.Fire();
    startTimeChanged_.Fire();
    // Only now may the worker begin, so that Waiting has been told before it moves on.
    {
        std::lock_guard<std::mutex> hold(mutex_);
        requested_ = true;
    }
    changed_.notify_all();
    return true;
}

bool FakeExposureThread::CancelExposure()
{
    Journal("CancelExposure");
    int state = state_.load();
    // A failed exchange reloads state, so a cancel that read Waiting while the worker moved to
    // Exposing tries again from Exposing. If the cycle reached Idle first, there is nothing left
    // to cancel and the answer is still true.
    do {
        if (state == Index(ExposureState::Idle) || state == Index(ExposureState::Aborting))
            return true;
    } while (!state_.compare_exchange_weak(state, Index(ExposureState::Aborting)));
    stateChanged_.Fire();
    // The worker returns to Idle only after Aborting has been told.
    {
        std::lock_guard<std::mutex> hold(mutex_);
        cancelTold_ = true;
    }
    changed_.notify_all();
    return true;
}

void FakeExposureThread::SetPriority(int priority)
{
    Journal("SetPriority", {priority});
    priority_.store(priority);
}

bool FakeExposureThread::IsPerforming()
{
    return performing_.load();
}

// --- Owner

void FakeExposureThread::Start()
{
    Journal("Start");
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // A worker asked to stop ends before the next one starts.
        if (stopping_ && !worker_.HasStopped())
            changed_.wait(hold, [this] { return ended_; });
        stopping_ = false;
        ended_ = false;
    }
    worker_.Start([this] { Body(); });
}

void FakeExposureThread::Shutdown(bool wait)
{
    Journal("Shutdown", {wait});
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Body sleeps on changed_, so the flag and the wake-up come before the worker's own
        // shutdown; a waiting shutdown in the other order could block for good.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.Shutdown(wait);
}

void FakeExposureThread::WaitForShutdown()
{
    Journal("WaitForShutdown");
    worker_.WaitForShutdown();
}

// --- Script

void FakeExposureThread::SetCycleEnd(FakeCycleEnd end)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        end_ = end;
    }
    // A cycle parked in Exposing by Never rereads end_ when woken, so setting Publish or Fail lets
    // it go on.
    changed_.notify_all();
}

void FakeExposureThread::SetRefuseStarts(bool refuse)
{
    std::lock_guard<std::mutex> hold(mutex_);
    refuse_ = refuse;
}

void FakeExposureThread::SetPublished(const VexaCore::IImageInfo* info,
                                      const VexaCore::IImageBuffer* buffer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    info_ = info != nullptr ? info : &ownInfo_;
    buffer_ = buffer != nullptr ? buffer : &ownBuffer_;
}

void FakeExposureThread::SetDownloadPercent(int percent)
{
    percent_.store(percent);
    percentChanged_.Fire();
}

void FakeExposureThread::Hold(ExposureState step)
{
    std::lock_guard<std::mutex> hold(mutex_);
    held_.at(static_cast<size_t>(Index(step))) = true;
}

void FakeExposureThread::Release(ExposureState step)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        held_.at(static_cast<size_t>(Index(step))) = false;
    }
    changed_.notify_all();
}

void FakeExposureThread::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        held_.fill(false);
    }
    changed_.notify_all();
}

bool FakeExposureThread::WaitUntilHeld(ExposureState step, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return parkedAt_ == Index(step); });
}

// --- What happened

VexaCore::VexaCameraExposureDetails FakeExposureThread::Snapshot() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return snapshot_;
}

bool FakeExposureThread::LastAwaitingTrigger() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return awaitingTrigger_;
}

bool FakeExposureThread::LastOverlapped() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return overlapped_;
}

int FakeExposureThread::Cycles() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return cycles_;
}

bool FakeExposureThread::WaitForCycles(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    // The count runs from construction, not from this call, and a restart does not reset it: after
    // 2 finished cycles, waiting for one more takes n = 3.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return cycles_ >= n; });
}

bool FakeExposureThread::HasEnded() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return ended_;
}

bool FakeExposureThread::WaitUntilEnded(int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return ended_; });
}

// --- The worker

void FakeExposureThread::Body()
{
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || requested_; });
        if (stopping_)
            break;
        // Cleared before the cycle, not after: once the cycle sets Idle another start can be taken
        // while RunCycle is still returning, and its request must survive for the next pass.
        requested_ = false;
        hold.unlock();
        RunCycle();
        hold.lock();
    }
    ended_ = true;
    changed_.notify_all();
}

// A step needs an open gate and then a won exchange. A cancel while parked in Exposing makes Pass
// answer Aborted, which skips Downloading and goes to Abort; one that lands between Pass and
// Advance makes the exchange fail, with the same result. Stop matches neither ending, so the state
// stays as it is.
void FakeExposureThread::RunCycle()
{
    performing_.store(true);
    Gate gate = Pass(ExposureState::Waiting);
    if (gate == Gate::Go && !Advance(ExposureState::Waiting, ExposureState::Exposing))
        gate = Gate::Aborted;
    if (gate == Gate::Go)
        gate = Pass(ExposureState::Exposing);
    if (gate == Gate::Go && !Advance(ExposureState::Exposing, ExposureState::Downloading))
        gate = Gate::Aborted;
    if (gate == Gate::Go)
        gate = Pass(ExposureState::Downloading);

    FakeCycleEnd end;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Read after the last gate, so a test can still choose the ending while the cycle is held
        // in Downloading.
        end = end_;
    }
    if (gate == Gate::Go)
        end == FakeCycleEnd::Fail ? Fail() : Publish();
    else if (gate == Gate::Aborted)
        Abort();
    performing_.store(false);
}

FakeExposureThread::Gate FakeExposureThread::Pass(ExposureState step)
{
    std::unique_lock<std::mutex> hold(mutex_);
    auto held = [&] {
        return held_.at(static_cast<size_t>(Index(step))) ||
            (step == ExposureState::Exposing && end_ == FakeCycleEnd::Never);
    };
    // In the Aborting step the state is Aborting already, so counting that as a cancel would end
    // its hold at once.
    auto cancelled = [&] {
        return step != ExposureState::Aborting && state_.load() == Index(ExposureState::Aborting);
    };
    if (held() && !stopping_ && !cancelled()) {
        parkedAt_ = Index(step);
        changed_.notify_all();
        // CancelExposure changes the state without the mutex, but then takes it to set cancelTold_
        // and notifies, so this wait cannot sleep through a cancel.
        changed_.wait(hold, [&] { return stopping_ || !held() || cancelled(); });
        parkedAt_ = -1;
    }
    if (stopping_)
        return Gate::Stop;
    return cancelled() ? Gate::Aborted : Gate::Go;
}

bool FakeExposureThread::Advance(ExposureState from, ExposureState to)
{
    int expected = Index(from);
    // During a cycle a cancel is the one other writer, so failure means the state is now Aborting;
    // the canceller fires that event itself.
    if (!state_.compare_exchange_strong(expected, Index(to)))
        return false;
    stateChanged_.Fire();
    return true;
}

void FakeExposureThread::Abort()
{
    if (Pass(ExposureState::Aborting) == Gate::Stop)
        return;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return stopping_ || cancelTold_; });
        if (stopping_)
            return;
        // Used up here, or the next cancelled cycle could return to Idle before its Aborting was
        // told.
        cancelTold_ = false;
    }
    state_.store(Index(ExposureState::Idle));
    stateChanged_.Fire();
    EndCycle();
}

void FakeExposureThread::Publish()
{
    const VexaCore::IImageInfo* info;
    const VexaCore::IImageBuffer* buffer;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        info = info_;
        buffer = buffer_;
    }
    // The pointers go first: whoever sees image-ready must find them set.
    publishedInfo_.store(info);
    publishedBuffer_.store(buffer);
    if (!imageReady_.exchange(true))
        imageReadyChanged_.Fire();
    if (!Advance(ExposureState::Downloading, ExposureState::Idle)) {
        Abort();
        return;
    }
    // Follows the move to Idle, so a cycle cancelled at that last exchange sends no message.
    windowMessage_.Fire();
    EndCycle();
}

void FakeExposureThread::Fail()
{
    imageFailed_.store(true);
    if (!Advance(ExposureState::Downloading, ExposureState::Idle)) {
        Abort();
        return;
    }
    EndCycle();
}

void FakeExposureThread::EndCycle()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Counted after the state and its events, so a test woken by WaitForCycles finds them
        // done.
        cycles_++;
    }
    changed_.notify_all();
}

}   // namespace VexaTest
