#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/events/EventHandler.h"
#include "core/events/IDisposable.h"
#include "core/threading/VexaWorker.h"
#include "core/time/VexaTime.h"
#include "exposure/records/ImageInfo.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "exposure/threads/IManageableExposureThread.h"
#include "support/exposure/FakeImageBuffer.h"
#include "support/exposure/FakeWindowMessage.h"

namespace VexaTest {

class CallJournal;

// How the fake's cycles end: by publishing an image, by failing, or never (the cycle stays in
// Exposing until a cancel or a shut-down).
enum class FakeCycleEnd
{
    Publish,
    Fail,
    Never,
};

// An exposure thread that keeps the contract of every exposure thread with nothing behind it,
// for the parts that use a camera's thread (the camera fake, the hot-pixel remover's dark frame,
// the facade). Runs on a VexaWorker, joined in the destructor.
//
// A start taken from Idle copies the details into the snapshot, sets the two stamps, moves to
// Waiting and fires ExposureStartTimeInfoChanged, all on the caller's thread; the worker then
// runs Exposing, then Downloading, and ends as set (publishing: the test's info and buffer,
// then image-ready, then Idle; failing: image-failed, Idle). A start when not Idle, or while
// refusing, answers false and changes nothing. A cancel goes through Aborting to Idle without
// an image. Events fire on the thread that makes the change.
//
// Gates: Hold(step) makes every cycle stop when it reaches step (Waiting: before it begins;
// Exposing, Downloading: once in that state; Aborting: before it returns to Idle) until
// Release. A cancel ends a hold in the first three; a shut-down ends every hold, and the worker
// then ends without changing the state.
class FakeExposureThread : public VexaCore::IManageableExposureThread, public VexaCore::IDisposable
{
public:
    using ExposureState = VexaCore::ExposureState;

    explicit FakeExposureThread(CallJournal* journal = nullptr,
                                std::string label = "ExposureThread");
    ~FakeExposureThread() override;
    FakeExposureThread(const FakeExposureThread&) = delete;
    FakeExposureThread& operator=(const FakeExposureThread&) = delete;

    // --- IExposureInfo
    ExposureState GetExposureState() override;
    bool GetIsImageReady() override;
    bool GetImageFailed() override;
    int GetImageDownloadPercent() override;
    const VexaCore::IImageInfo* GetImageInfo() override;
    const VexaCore::IImageBuffer* GetImageBuffer() override;
    float GetLastExposureLength() override;
    const VexaCore::IVexaTime* GetExposureStartTime() override;
    const VexaCore::IVexaTime* GetExposureEndTime() override;
    VexaCore::IEventHandler* ImageReadyChanged() override { return &imageReadyChanged_; }
    VexaCore::IEventHandler* ExposureStateChanged() override { return &stateChanged_; }
    VexaCore::IEventHandler* DownloadPercentChanged() override { return &percentChanged_; }
    VexaCore::IEventHandler* ExposureStartTimeInfoChanged() override { return &startTimeChanged_; }

    // --- IExposureThread (journaled)
    bool StartExposure(VexaCore::IVexaCameraExposureDetails* details, float seconds,
                       bool awaitingTrigger, bool overlapped) override;
    bool CancelExposure() override;
    void SetPriority(int priority) override;
    bool IsPerforming() override;
    VexaCore::IWindowMessage* GetWindowMessage() override { return &windowMessage_; }

    // --- IManageableExposureThread (journaled)
    void Start() override;
    void Shutdown(bool wait) override;
    void WaitForShutdown() override;

    // --- Script
    void SetCycleEnd(FakeCycleEnd end);
    void SetRefuseStarts(bool refuse);
    // What a publishing cycle publishes (borrowed; null restores the fake's own empty ones).
    void SetPublished(const VexaCore::IImageInfo* info, const VexaCore::IImageBuffer* buffer);
    // Stores the percent and fires DownloadPercentChanged on the calling thread.
    void SetDownloadPercent(int percent);

    // --- Gates
    void Hold(ExposureState step);
    void Release(ExposureState step);
    void ReleaseAll();
    // True once the worker waits at step's gate; false after timeoutMs without.
    bool WaitUntilHeld(ExposureState step, int timeoutMs);

    // --- What happened
    // The snapshot of the last taken start.
    VexaCore::VexaCameraExposureDetails Snapshot() const;
    bool LastAwaitingTrigger() const;
    bool LastOverlapped() const;
    int Priority() const { return priority_.load(); }
    // Cycles the worker finished (published, failed or cancelled).
    int Cycles() const;
    bool WaitForCycles(int n, int timeoutMs) const;
    // Whether the worker's body has returned after a shut-down.
    bool HasEnded() const;
    bool WaitUntilEnded(int timeoutMs) const;
    FakeWindowMessage& WindowMessage() { return windowMessage_; }

private:
    enum class Gate
    {
        Go,
        Aborted,
        Stop,
    };
    static constexpr int kSteps = 6;

    void Body();
    void RunCycle();
    // Waits at step's gate while it is held (and, unless step is Aborting, no cancel came).
    Gate Pass(ExposureState step);
    // from -> to, firing on a change; false when the state was no longer from (a cancel).
    bool Advance(ExposureState from, ExposureState to);
    void Abort();
    void Publish();
    void Fail();
    void EndCycle();
    void Journal(const char* op, std::vector<int64_t> ints = {});

    CallJournal* journal_;
    std::string label_;

    std::atomic<int> state_{0};
    std::atomic<bool> imageReady_{false};
    std::atomic<bool> imageFailed_{false};
    std::atomic<int> percent_{0};
    std::atomic<float> lastLength_{0.0f};
    std::atomic<const VexaCore::IImageInfo*> publishedInfo_{nullptr};
    std::atomic<const VexaCore::IImageBuffer*> publishedBuffer_{nullptr};
    std::atomic<bool> performing_{false};
    std::atomic<int> priority_{0};
    VexaCore::VexaTime startTime_;
    VexaCore::VexaTime endTime_;

    // Guards the script, the snapshot, the request and the gates; never held while an event
    // fires.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    FakeCycleEnd end_ = FakeCycleEnd::Publish;
    bool refuse_ = false;
    const VexaCore::IImageInfo* info_;
    const VexaCore::IImageBuffer* buffer_;
    VexaCore::VexaCameraExposureDetails snapshot_;
    bool awaitingTrigger_ = false;
    bool overlapped_ = false;
    bool requested_ = false;
    bool stopping_ = false;
    // A cancel has fired Aborting; the worker may return to Idle.
    bool cancelTold_ = false;
    bool ended_ = false;
    std::array<bool, kSteps> held_{};
    int parkedAt_ = -1;
    int cycles_ = 0;

    VexaCore::ImageInfo ownInfo_;
    FakeImageBuffer ownBuffer_;
    FakeWindowMessage windowMessage_;
    VexaCore::EventHandler imageReadyChanged_;
    VexaCore::EventHandler stateChanged_;
    VexaCore::EventHandler percentChanged_;
    VexaCore::EventHandler startTimeChanged_;
    // Last: joined in the destructor before anything above goes.
    VexaCore::VexaWorker worker_;
};

}   // namespace VexaTest
