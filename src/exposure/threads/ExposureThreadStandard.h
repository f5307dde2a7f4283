#pragma once

#include <atomic>
#include <memory>

#include "VexaExport.h"
#include "core/deferred/Task.h"
#include "core/events/EventHandler.h"
#include "core/events/IDisposable.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "core/time/StopWatch.h"
#include "core/time/VexaTime.h"
#include "exposure/records/DownloadInfo.h"
#include "exposure/records/ImageInfo.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "exposure/threads/ExposureStateCell.h"
#include "exposure/threads/IManageableExposureThread.h"

namespace VexaCore {

class ICameraIO;
class IColumnRepair;
class IExposureControl;
class IExposureResult;
class IExposureSettings;
class IGuidingControl;
class IHotPixelRemover;
class IManagableVexaCameraControl;
class IOverlappedExposureControl;
class IParDevice;
class IPostProcessor;
class IShutterControl;
class IVexaCamera;
class IVexaCameraDetails;

// The exposure thread of the FX2 camera families and the FlyCapture camera: one worker per
// camera ("ExposureThread <serial> (<n>)", n counting the objects from 1) that runs each started
// exposure through the camera's IExposureControl, fixes the image up and publishes it.
//
// A cycle: the init task (the overlap mode, then InitExposure) under the camera I/O lock; the
// exposure, which is a trigger wait, a continuous or camera-timed exposure (nothing to wait
// for: the camera times it when the read request arrives), or a host-timed one (the manual
// start, a wait on the thread's trigger without the lock, the vertical clear); the download
// task (the read request, DownloadExposure, the result's follow-ups) under the lock, retried
// once; then, without the lock, hot-pixel removal, column repair, post-processing (not in 8-bit
// mode) and the image stamp on the data as downloaded, publication under the image lock, and
// the exposure-ready message after that lock is released.
//
// The state is changed by callers only from Idle (a start) and to Aborting (a cancel); the
// thread never overwrites either: it enters Exposing and Downloading by compare-and-exchange
// from the state it expects, so a cancel survives until an abort point ends the cycle, and a
// start made the moment a cycle reported Idle is the next cycle. Every exit of a cycle that
// does not end the thread leaves the state Idle. A cancel on a camera that can abort before its
// download, and every shut-down, set the download's abort flag; an aborted download is not
// retried.
//
// The published image is the exposure control's buffer (double-buffered there) with a copy of
// its geometry, kept in one of two records that alternate like the buffers, so a published
// record and buffer stay unchanged until the image after next is published. The flags and the
// published pointers are atomic; readers may call from any thread.
//
// Ownership: every part given or taken from the camera is borrowed and must outlive the
// thread's worker: the camera calls StopAndJoin (or deletes the thread) before it deletes any
// of them. The thread owns its snapshot, its tasks and its worker. The exposure-ready
// message is the process-wide one unless the constructor is given another (borrowed).
//
// Locks, outermost first: the start lock (StartExposure and CancelExposure, for their whole
// run, so that two starters never write the snapshot at once), the camera I/O lock (the
// tasks), the image lock (publication). Events fire on the thread that makes the change:
// Waiting, ImageReadyChanged on a start and ExposureStartTimeInfoChanged on the caller's
// thread, the rest on the worker.
class VEXA_API ExposureThreadStandard : public IManageableExposureThread, public IDisposable
{
public:
    static constexpr int ShutdownRounds = 20;
    static constexpr int AbortingWaits = 50;
    static constexpr int AbortingWaitMs = 100;

    ExposureThreadStandard(ICameraIO* io, IVexaCameraDetails* cameraDetails,
                           IManagableVexaCameraControl* cameraControl, IExposureSettings* settings,
                           IExposureControl* exposureControl, IGuidingControl* guiding,
                           IPostProcessor* postProcessor, IParDevice* par, IVexaCamera* camera,
                           IWindowMessage* windowMessage = nullptr);
    // Stops the worker and joins it before anything it uses goes.
    ~ExposureThreadStandard() override;
    ExposureThreadStandard(const ExposureThreadStandard&) = delete;
    ExposureThreadStandard& operator=(const ExposureThreadStandard&) = delete;

    // --- IExposureInfo
    ExposureState GetExposureState() override;
    bool GetIsImageReady() override;
    bool GetImageFailed() override;
    int GetImageDownloadPercent() override;
    const IImageInfo* GetImageInfo() override;
    const IImageBuffer* GetImageBuffer() override;
    float GetLastExposureLength() override;
    const IVexaTime* GetExposureStartTime() override;
    const IVexaTime* GetExposureEndTime() override;
    IEventHandler* ImageReadyChanged() override { return &imageReadyChanged_; }
    IEventHandler* ExposureStateChanged() override { return state_.Changed(); }
    IEventHandler* DownloadPercentChanged() override;
    IEventHandler* ExposureStartTimeInfoChanged() override { return &startTimeChanged_; }

    // --- IExposureThread
    // Refused (false) while an exposure runs; while Aborting, waits up to 50 x 100 ms for Idle.
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds, bool awaitingTrigger,
                       bool overlapped) override;
    bool CancelExposure() override;
    void SetPriority(int priority) override;
    bool IsPerforming() override { return false; }
    IWindowMessage* GetWindowMessage() override { return windowMessage_; }

    // --- IManageableExposureThread
    void Start() override;
    // Clears the run flag, wakes the thread and aborts a download; with wait, WaitForShutdown.
    void Shutdown(bool wait) override;
    // Polls for the thread's end, 20 x 100 ms at most.
    void WaitForShutdown() override;

    // Stops the worker (run flag, trigger, download abort) and waits for it beyond any bound,
    // reporting about once a second; idempotent. The destructor calls it; an owner calls it
    // before it deletes the parts the thread borrows, and a test subclass that overrides a step
    // calls it in its own destructor.
    void StopAndJoin();

protected:
    // The host-timed exposure's waits: up to ms milliseconds on the thread's trigger, true when
    // it was signalled (a cancel or a shut-down). A test subclass records the lengths.
    virtual bool WaitOnTrigger(int ms);

    // (for tests) The image lock, so that a test can tell from another thread whether the
    // worker holds it while it fires the exposure-ready message; the lock is recursive, so
    // asking from the worker itself would tell nothing.
    VexaLock& ImageLock() { return imageLock_; }
    // (for tests) The start lock, likewise: whether a start or a cancel holds it.
    VexaLock& StartLock() { return startLock_; }
    // (for tests) Whether no worker thread runs: a test waits for the end of a thread whose
    // bounded WaitForShutdown it has made instant with a sleep recorder.
    bool HasStopped() const { return worker_.HasStopped(); }
    // (for tests) The worker's label, which only its waiting report shows otherwise.
    const char* WorkerLabel() const { return worker_.Label(); }

private:
    // How a step of the cycle ends: the cycle goes on, the cycle ends (the state is Idle), or
    // the thread ends (after its shut-down sequence).
    enum class Step
    {
        GoOn,
        EndCycle,
        EndThread,
    };

    void ThreadMain();
    // One cycle after a wake-up.
    Step RunCycle();
    bool DoInitExposure();
    bool DoDownloadExposure();
    // The third read after two failed downloads, under the camera I/O lock as well.
    bool DoLastDownload();
    // Where a shut-down or a cancel may stop the cycle: a shut-down runs the shut-down
    // sequence and ends the thread; a cancel finishes the cycle, on every camera or only on one
    // that can abort before its download.
    Step StopPoint(bool everyCamera);
    // The end of a cycle whose download failed with the abort flag set.
    Step EndAbortedDownload();
    Step PerformExposure();
    bool ProcessAndPublish();

    void ShutdownSequence();
    // Idle (firing), the clean-up after a cancel, the shutter closed, "ET:Shutdown2".
    void FinishCancel();
    void LogStep(const char* name);
    void Mark(int index);

    // The camera's parts, borrowed.
    ICameraIO* io_;
    IVexaCameraDetails* cameraDetails_;
    IManagableVexaCameraControl* cameraControl_;
    IExposureSettings* settings_;
    IExposureControl* exposureControl_;
    IGuidingControl* guiding_;   // kept for the camera; the thread has no use for it
    IPostProcessor* postProcessor_;
    IParDevice* par_;   // kept for the camera; the thread has no use for it
    IHotPixelRemover* hotPixels_;
    IColumnRepair* columnRepair_;
    IShutterControl* shutter_;
    IOverlappedExposureControl* overlapped_;
    IWindowMessage* windowMessage_;

    // The exposure in flight. Written by a start before it moves the state to Waiting, read by
    // the worker after it saw Waiting.
    ExposureStateCell state_;
    IExposureResult* lastResult_ = nullptr;
    float length_ = 0.0f;
    std::unique_ptr<VexaCameraExposureDetails> snapshot_;
    bool isBias_ = false;
    bool isOverlapped_ = false;
    bool isTriggered_ = false;
    float timeToSend_ = 0.0f;

    // Publication.
    VexaLock startLock_;
    VexaLock imageLock_;
    std::atomic<bool> imageReady_{false};
    std::atomic<bool> imageFailed_{false};
    ImageInfo publishedRecords_[2];
    int nextRecord_ = 0;
    std::atomic<const IImageInfo*> publishedInfo_{nullptr};
    std::atomic<const IImageBuffer*> publishedBuffer_{nullptr};

    DownloadInfo downloadInfo_;
    std::unique_ptr<Task<ExposureThreadStandard, bool>> initTask_;
    std::unique_ptr<Task<ExposureThreadStandard, bool>> downloadTask_;
    std::unique_ptr<Task<ExposureThreadStandard, bool>> lastDownloadTask_;

    VexaTime startTime_;
    VexaTime endTime_;
    std::atomic<float> lastExposureLength_{0.0f};
    EventHandler imageReadyChanged_;
    EventHandler startTimeChanged_;

    // Thread time (woken to published), step (the "***ExpDebugTime" lines), exposure (the six
    // marks of the "ExposureLength" line, 0 until first taken).
    StopWatch threadWatch_;
    StopWatch stepWatch_;
    StopWatch exposureWatch_;
    int marks_[7] = {};

    // Last: destroyed first, so its thread never outlives what it uses.
    VexaWorker worker_;
};

}   // namespace VexaCore
