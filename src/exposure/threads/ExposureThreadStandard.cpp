/*
 * Takes exposures one at a time on a worker thread. StartExposure copies the settings, sets
 * Waiting and signals; the worker then initialises the camera, exposes, downloads, repairs the
 * pixels, publishes the image and returns to Idle. The state cell coordinates both sides: starts
 * need Idle, a cancel sets Aborting, and the worker looks for it at stop points between the steps.
 * Camera traffic of the init and download steps runs as tasks through ICameraIO. Start must be
 * called before a signal has any effect, and the worker must be joined before the members it uses
 * are destroyed.
 */
#include "exposure/threads/ExposureThreadStandard.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "camera/IVexaCamera.h"
#include "camera/IVexaCameraDetails.h"
#include "camera/control/IManagableVexaCameraControl.h"
#include "camera/controls/shutter/IShutterControl.h"
#include "core/deferred/ICameraIO.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/IColumnRepair.h"
#include "exposure/fixups/IHotPixelRemover.h"
#include "exposure/fixups/IPostProcessor.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fx2/IExposureControl.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"
#include "exposure/overlap/IOverlappedExposureControl.h"
#include "exposure/records/IExposureResult.h"
#include "exposure/records/IExposureSettings.h"

namespace VexaCore {

namespace {

std::atomic<int> g_threadCount{0};
std::atomic<int> g_exposureStarts{0};

std::string LabelFor(const IVexaCameraDetails* details)
{
    // A long serial number is cut by snprintf to fit, with its terminator. The count only rises,
    // so each thread of the process gets its own number.
    char label[100];
    std::snprintf(label, sizeof(label), "ExposureThread %s (%d)",
                  details != nullptr ? details->GetSerialNumber() : "", ++g_threadCount);
    return label;
}

}   // namespace

// A null camera only switches off the optional helpers, which are tested before use. The worker
// uses the exposure control, camera control, camera details and settings untested, so a thread
// that is to take exposures needs all four.
ExposureThreadStandard::ExposureThreadStandard(ICameraIO* io, IVexaCameraDetails* cameraDetails,
                                               IManagableVexaCameraControl* cameraControl,
                                               IExposureSettings* settings,
                                               IExposureControl* exposureControl,
                                               IGuidingControl* guiding,
                                               IPostProcessor* postProcessor, IParDevice* par,
                                               IVexaCamera* camera, IWindowMessage* windowMessage)
    : io_(io),
      cameraDetails_(cameraDetails),
      cameraControl_(cameraControl),
      settings_(settings),
      exposureControl_(exposureControl),
      guiding_(guiding),
      postProcessor_(postProcessor),
      par_(par),
      hotPixels_(camera != nullptr ? camera->GetHotPixelRemover() : nullptr),
      columnRepair_(camera != nullptr ? camera->GetColumnRepair() : nullptr),
      shutter_(camera != nullptr ? camera->GetShutterControl() : nullptr),
      overlapped_(camera != nullptr ? camera->GetOverlappedExposureControl() : nullptr),
      windowMessage_(windowMessage != nullptr ? windowMessage : WindowMessage::App()),
      snapshot_(std::make_unique<VexaCameraExposureDetails>()),
      initTask_(std::make_unique<Task<ExposureThreadStandard, bool>>(
          this, &ExposureThreadStandard::DoInitExposure)),
      downloadTask_(std::make_unique<Task<ExposureThreadStandard, bool>>(
          this, &ExposureThreadStandard::DoDownloadExposure)),
      lastDownloadTask_(std::make_unique<Task<ExposureThreadStandard, bool>>(
          this, &ExposureThreadStandard::DoLastDownload)),
      worker_(LabelFor(cameraDetails).c_str(), ShutdownRounds)
{
    (void)guiding_;
    (void)par_;
}

ExposureThreadStandard::~ExposureThreadStandard()
{
    StopAndJoin();
}

// --- Readers ---

ExposureState ExposureThreadStandard::GetExposureState()
{
    return state_.Get();
}

bool ExposureThreadStandard::GetIsImageReady()
{
    // Pairs with the release in ProcessAndPublish: a caller that sees true also sees the info and
    // buffer pointers stored before it.
    return imageReady_.load(std::memory_order_acquire);
}

bool ExposureThreadStandard::GetImageFailed()
{
    return imageFailed_.load(std::memory_order_acquire);
}

int ExposureThreadStandard::GetImageDownloadPercent()
{
    return exposureControl_ != nullptr ? exposureControl_->GetDownloadPercent() : 0;
}

const IImageInfo* ExposureThreadStandard::GetImageInfo()
{
    return publishedInfo_.load(std::memory_order_acquire);
}

const IImageBuffer* ExposureThreadStandard::GetImageBuffer()
{
    return publishedBuffer_.load(std::memory_order_acquire);
}

float ExposureThreadStandard::GetLastExposureLength()
{
    return lastExposureLength_.load();
}

const IVexaTime* ExposureThreadStandard::GetExposureStartTime()
{
    // This is the thread's own object, which the next start overwrites.
    return &startTime_;
}

const IVexaTime* ExposureThreadStandard::GetExposureEndTime()
{
    return &endTime_;
}

IEventHandler* ExposureThreadStandard::DownloadPercentChanged()
{
    return exposureControl_ != nullptr ? exposureControl_->DownloadPercentChanged() : nullptr;
}

// --- Callers' side ---

bool ExposureThreadStandard::StartExposure(IVexaCameraExposureDetails* details, float seconds,
                                           bool awaitingTrigger, bool overlapped)
{
    ScopedLock<VexaLock> hold(startLock_);
    // Only Aborting is worth waiting for, since it ends soon; any other busy state refuses the
    // start at once. The wait holds the start lock, so other starts and cancels queue behind it,
    // but the worker sets Idle without that lock.
    if (!state_.Is(ExposureState::Idle)) {
        for (int wait = 0; wait < AbortingWaits && state_.Is(ExposureState::Aborting); ++wait) {
            DebugHelper::App()->WriteLine("... Aborting %d", wait);
            ThreadSleeper::SleepMS(AbortingWaitMs);
        }
        if (!state_.Is(ExposureState::Idle))
            return false;
    }

    snapshot_->SetFrom(details);
    // An overlapped start keeps the length of the last start that was not overlapped; the end time
    // and the reported length below still use seconds.
    if (!overlapped)
        length_ = seconds;
    isOverlapped_ = overlapped;
    isTriggered_ = awaitingTrigger;
    isBias_ = false;

    // The running number and the time since the first start are the process's, for every
    // camera alike.
    static const StopWatch sinceFirstStart;
    DebugHelper::App()->Write("Start Exposure: %d %.2fms (%d)\r\n", ++g_exposureStarts,
                              static_cast<double>(seconds), sinceFirstStart.EllapsedMS());

    // An abort left from the previous exposure would end this download too. Cancels take the same
    // lock, so a cancel of this exposure comes after the reset.
    downloadInfo_.Reset();
    if (imageReady_.exchange(false, std::memory_order_acq_rel))
        imageReadyChanged_.Fire();
    imageFailed_.store(false, std::memory_order_release);

    // This hands the snapshot and flags to the worker, so they must be written before it. It also
    // has to precede the signal, because a worker that wakes and does not find Waiting ends its
    // cycle.
    state_.Set(ExposureState::Waiting);

    startTime_.SetToNow();
    // Adding 0.5 rounds to the nearest millisecond: 0.0006 s gives 0.6 + 0.5 = 1.1, cut to 1,
    // where a plain cast would give 0.
    endTime_.SetFrom(&startTime_, static_cast<int>(seconds * 1000 + 0.5));
    lastExposureLength_.store(seconds);
    startTimeChanged_.Fire();

    worker_.Signal();
    return true;
}

bool ExposureThreadStandard::CancelExposure()
{
    ScopedLock<VexaLock> hold(startLock_);
    DebugHelper::App()->WriteLine("Cancel Exposure:");
    // Idle means there is nothing to cancel, which counts as success.
    if (!state_.Abort())
        return true;
    // On other cameras the download flag stays clear: the read-out runs to its end and the image
    // is dropped afterwards.
    if (cameraDetails_ != nullptr && cameraDetails_->CanAbortExposureBeforeDownload())
        downloadInfo_.Abort();
    // Wakes the worker from a host-timed wait so that it reaches its next stop point early.
    worker_.Signal();
    return true;
}

void ExposureThreadStandard::SetPriority(int priority)
{
    worker_.Thread().SetPriority(priority);
}

// --- Owner's side ---

void ExposureThreadStandard::Start()
{
    worker_.Start([this] { ThreadMain(); });
}

void ExposureThreadStandard::Shutdown(bool wait)
{
    // A repeated call returns here without waiting, even when wait is true; WaitForShutdown can
    // still be called on its own.
    if (!worker_.ShouldRun())
        return;
    // The worker is told to stop before the download is aborted, so when the download breaks off,
    // StopPoint finds the shut-down and ends the thread instead of treating it as a cancel.
    worker_.Shutdown(false);
    downloadInfo_.Abort();
    if (wait)
        WaitForShutdown();
}

void ExposureThreadStandard::WaitForShutdown()
{
    worker_.WaitForShutdown();
}

void ExposureThreadStandard::StopAndJoin()
{
    worker_.Join([this] { downloadInfo_.Abort(); });
}

bool ExposureThreadStandard::WaitOnTrigger(int ms)
{
    return worker_.TimedWait(ms);
}

// --- The worker ---

void ExposureThreadStandard::ThreadMain()
{
    // A cycle leaves the state as it ends it (Idle on every exit but the thread's end), so a
    // start made while it was finishing is found at the next wake-up.
    while (worker_.ShouldRun()) {
        worker_.WaitForever();
        threadWatch_.Reset();
        stepWatch_.Reset();
        (void)stepWatch_.LapTime();
        if (RunCycle() == Step::EndThread)
            return;
    }
}

ExposureThreadStandard::Step ExposureThreadStandard::RunCycle()
{
    // Nothing is exposed yet, so a cancel can end the cycle on every camera.
    if (const Step stop = StopPoint(true); stop != Step::GoOn)
        return stop;
    if (!state_.Is(ExposureState::Waiting)) {
        DebugHelper::App()->WriteLine("Not Waiting:");
        return Step::EndCycle;
    }

    LogStep("InitExposureStart");
    if (!ICameraIO::PerformTask(io_, initTask_.get(), false)) {
        state_.Set(ExposureState::Idle);
        return Step::EndCycle;
    }
    LogStep("InitExposureEnd");
    // From here until the download is over, a cancel stops only cameras that can abort before it;
    // others carry on with the state still Aborting.
    if (const Step stop = StopPoint(false); stop != Step::GoOn)
        return stop;

    LogStep("PerformExposureStart");
    if (const Step exposed = PerformExposure(); exposed != Step::GoOn)
        return exposed;
    LogStep("PerformExposureEnd");
    if (const Step stop = StopPoint(false); stop != Step::GoOn)
        return stop;

    LogStep("DownloadExposureStart");
    if (!ICameraIO::PerformTask(io_, downloadTask_.get(), false)) {
        if (downloadInfo_.HasAborted())
            return EndAbortedDownload();
        DebugHelper::App()->WriteLine("Download Retrying!");
        // The retry runs DoDownloadExposure from its beginning, so unless the exposure was
        // triggered, the read request goes out again with the same timeToSend_.
        if (!ICameraIO::PerformTask(io_, downloadTask_.get(), false)) {
            if (downloadInfo_.HasAborted())
                return EndAbortedDownload();
            DebugHelper::App()->WriteLine("Retry Failed!");
            (void)ICameraIO::PerformTask(io_, lastDownloadTask_.get(), false);
            // Set before Idle, so a caller that polls for Idle then reads the final flag.
            imageFailed_.store(true, std::memory_order_release);
            state_.Set(ExposureState::Idle);
            return Step::EndCycle;
        }
    }
    LogStep("DownloadExposureEnd");
    DebugHelper::App()->WriteLine("Exposure Downloaded");
    // Whatever the camera, a cancelled exposure's image is dropped here.
    if (const Step stop = StopPoint(true); stop != Step::GoOn)
        return stop;

    if (ProcessAndPublish()) {
        // Sent after the state is Idle and the image lock is released, so a receiver can fetch the
        // image or start the next exposure straight away.
        windowMessage_->Fire();
        DebugHelper::App()->WriteLine("ExposureThreadTime %d", threadWatch_.EllapsedMS());
    }
    return Step::EndCycle;
}

ExposureThreadStandard::Step ExposureThreadStandard::EndAbortedDownload()
{
    // A download aborted on purpose (a shut-down, or a cancel on a camera that can abort) is
    // not asked for again: the camera would read out an exposure the host has just ended.
    if (const Step stop = StopPoint(true); stop != Step::GoOn)
        return stop;
    // Reached when the flag is aborted but neither a shut-down nor Aborting is seen; without this
    // the state would stay busy and refuse every later start.
    FinishCancel();
    return Step::EndCycle;
}

ExposureThreadStandard::Step ExposureThreadStandard::StopPoint(bool everyCamera)
{
    // Tested before the cancel, so a shut-down wins when both are pending.
    if (!worker_.ShouldRun()) {
        ShutdownSequence();
        return Step::EndThread;
    }
    if (!state_.Is(ExposureState::Aborting))
        return Step::GoOn;
    // A camera that cannot abort before its download is read out first.
    if (!everyCamera && !cameraDetails_->CanAbortExposureBeforeDownload())
        return Step::GoOn;
    FinishCancel();
    return Step::EndCycle;
}

bool ExposureThreadStandard::DoInitExposure()
{
    if (overlapped_ != nullptr)
        overlapped_->SendToCamera();
    return exposureControl_->InitExposure(snapshot_.get(), length_);
}

// Chooses who times the exposure: a trigger, the continuous mode, the camera or this thread. The
// choice reaches DoDownloadExposure in timeToSend_ and isTriggered_. In the first three cases this
// returns at once or after the trigger wait, and only the last one waits out the length here.
// Moving to Exposing fails quietly after a cancel, which keeps Aborting in place for the next stop
// point.
ExposureThreadStandard::Step ExposureThreadStandard::PerformExposure()
{
    const float length = length_;
    (void)state_.Enter(ExposureState::Waiting, ExposureState::Exposing);
    const bool continuous = snapshot_->GetIsContinuousExposure();
    // The limit itself is host-timed: with a limit of 1 s, 0.5 s is left to the camera and 1 s is
    // timed here.
    const bool cameraTimed = !continuous && length < cameraDetails_->CameraTimedExposureLimit();
    // The answer replaces the request, so if the trigger cannot be set up the exposure goes on as
    // an ordinary one.
    if (isTriggered_)
        isTriggered_ = exposureControl_->InitWaitForTrigger();
    timeToSend_ = length;

    if (isTriggered_) {
        // If this answers false, DoDownloadExposure sends a normal read request with the full
        // length.
        isTriggered_ = exposureControl_->WaitForTrigger(&downloadInfo_);
        return Step::GoOn;
    }
    if (continuous) {
        timeToSend_ = 0.0f;
        return Step::GoOn;
    }
    if (cameraTimed) {
        // The bias flag also tells this zero length from a continuous one, for which
        // DoDownloadExposure returns without reading.
        if (length == 0.0f) {
            // A bias frame: the shortest exposure the camera can time.
            isBias_ = true;
            timeToSend_ = 0.000001f;
        }
        return Step::GoOn;
    }

    // Host-timed: the thread times the exposure between the manual start and the read request.
    timeToSend_ = 0.0f;
    if (cameraDetails_->EnableAmpBeforeLongExposure())
        cameraControl_->EnableAmplifier(!snapshot_->GetSwitchAmplifier());
    exposureWatch_.Reset();
    LogStep("StartManualExposure1");
    (void)cameraControl_->StartManualExposure(snapshot_->GetInDarkMode());
    Mark(1);
    if (cameraDetails_->DisableAmpAfterClearCCD())
        cameraControl_->EnableAmplifier(false);
    exposureControl_->SetStartAndEndToNow(length);

    // The waits are clamped at 0: a negative length would mean no limit at all, and a camera
    // whose delay exceeds the exposure (or whose clear time is negative) must not wait forever.
    int waitMs = cameraDetails_->AdjustExposureTimeout(static_cast<int>(length * 1000.0f));
    // Clearing is taken out of the wait, not added to it: with 2500 ms to wait and 200 ms to
    // clear, the thread waits 2300, clears, then waits 200, again 2500 in all.
    const bool clearEarly = cameraDetails_->ClearVRegBeforeDownload(waitMs);
    const int clearMs = std::max(cameraDetails_->ClearVRegMS(), 0);
    if (clearEarly)
        waitMs -= clearMs;
    waitMs = std::max(waitMs, 0);
    Mark(2);
    LogStep("StartManualExposure2");
    (void)WaitOnTrigger(waitMs);
    LogStep("StartManualExposure3");
    Mark(3);

    // A cancelled exposure stops before the register is cleared. A camera that cannot abort goes
    // on from here, its wait cut short by the cancel's signal.
    if (const Step stop = StopPoint(false); stop != Step::GoOn)
        return stop;
    if (clearEarly) {
        cameraControl_->ClearVReg();
        (void)WaitOnTrigger(clearMs);
    }
    return StopPoint(false);
}

// Runs as a task, once or twice per exposure. On the retry the state is already Downloading, and
// after a cancel it is Aborting; in both cases the Enter below changes nothing, so a cancel is not
// overwritten.
bool ExposureThreadStandard::DoDownloadExposure()
{
    Mark(4);
    // A triggered exposure needs no read request; its frame is only collected below.
    if (!isTriggered_)
        exposureControl_->SendReadCCD(timeToSend_, isBias_, snapshot_.get(), false);
    (void)state_.Enter(ExposureState::Exposing, ExposureState::Downloading);
    if (length_ == 0.0f && !isBias_)
        return false;   // a continuous exposure of no length has nothing to read

    Mark(5);
    IExposureResult* result = exposureControl_->DownloadExposure(&downloadInfo_);
    lastResult_ = result;
    Mark(6);
    DebugHelper::App()->WriteLine(
        "ExposureLength: %d %d %d %d %d %d", marks_[1], marks_[2] - marks_[1],
        marks_[3] - marks_[2], marks_[4] - marks_[3], marks_[5] - marks_[4], marks_[6] - marks_[5]);
    // In preview and continuous mode the amplifier is left as it is between frames.
    if (!snapshot_->GetIsPreview() && !snapshot_->GetIsContinuousExposure() &&
        cameraDetails_->DisableAmpAfterExposure())
        cameraControl_->EnableAmplifier(false);
    if (result == nullptr)
        return false;
    // These corrections go to the live settings, not the snapshot, so they serve later exposures.
    // They are made even when the download failed.
    if (result->AwaitingTriggerError())
        settings_->SetIsAwaitingTrigger(false);
    if (result->BlackLevelAdjustmentError())
        // The same bins again: BinningUpdated makes the camera adjust its black level anew.
        settings_->SetBinning(settings_->GetXBin(), settings_->GetYBin());
    return result->Success();
}

bool ExposureThreadStandard::DoLastDownload()
{
    // The camera may still hold the image of the failed reads: one more read takes it off the
    // bus. Its result is kept, not judged; the image has failed either way.
    lastResult_ = exposureControl_->DownloadExposure(&downloadInfo_);
    return true;
}

bool ExposureThreadStandard::ProcessAndPublish()
{
    const ImageInfo* info = exposureControl_->GetImageInfo();
    const IImageBuffer* buffer = exposureControl_->GetImageBuffer();
    if (info == nullptr || buffer == nullptr) {
        state_.Set(ExposureState::Idle);
        return false;
    }
    // The buffer is the control's own, handed out read-only to hosts; the fix-ups work on it
    // in place before it is published.
    auto* pixels = const_cast<unsigned short*>(buffer->Pixels());
    const int width = info->GetWidth();
    const int height = info->GetHeight();

    // A nonzero answer drops the image: nothing is published and RunCycle sends no window message.
    if (hotPixels_ != nullptr && hotPixels_->RemoveHotPixels(pixels, width, height) != 0) {
        state_.Set(ExposureState::Idle);
        return false;
    }
    if (columnRepair_ != nullptr)
        columnRepair_->RepairColumns(pixels, snapshot_.get());
    if (!snapshot_->GetIn8BitMode() && postProcessor_ != nullptr)
        postProcessor_->Process(*info, pixels, length_ == 0.0f && !isBias_,
                                lastResult_ != nullptr && lastResult_->IsHiRes());
    // Stamped last, so that no fix-up alters the pixels it writes.
    StampImageSignature(pixels, width, height);

    ScopedLock<VexaLock> hold(imageLock_);
    // Two records take turns (0, 1, 0), so the one callers may hold stays intact while the next is
    // filled; it is overwritten only at the second publication after its own. The pointers are
    // stored after the copy, and the ready flag after the pointers.
    ImageInfo& record = publishedRecords_[nextRecord_];
    nextRecord_ = 1 - nextRecord_;
    record = *info;
    publishedInfo_.store(&record, std::memory_order_release);
    publishedBuffer_.store(buffer, std::memory_order_release);
    if (!imageReady_.exchange(true, std::memory_order_acq_rel))
        imageReadyChanged_.Fire();
    // Idle lets the next start overwrite the snapshot and length used above, so it must come after
    // their last use.
    state_.Set(ExposureState::Idle);
    return true;
}

void ExposureThreadStandard::ShutdownSequence()
{
    // Called on the worker itself as its last act before the thread ends.
    cameraControl_->ShutdownThreadBasedObjects();
    if (shutter_ != nullptr)
        (void)shutter_->CloseShutter();
    DebugHelper::App()->WriteLine("ET:Shutdown");
}

void ExposureThreadStandard::FinishCancel()
{
    // A start waiting for the cancel is let in before the clean-up is done. Its exposure still
    // begins afterwards, because this same thread finishes the clean-up before it takes the next
    // cycle.
    state_.Set(ExposureState::Idle);
    cameraControl_->CleanUpAfterCancel();
    if (shutter_ != nullptr)
        (void)shutter_->CloseShutter();
    DebugHelper::App()->WriteLine("ET:Shutdown2");
}

// --- State ---

void ExposureThreadStandard::LogStep(const char* name)
{
    // The first number is the time since the cycle began, the second the time since the previous
    // step.
    const int elapsed = stepWatch_.EllapsedMS();
    DebugHelper::App()->WriteLine("***ExpDebugTime %s:  %d %d", name, elapsed,
                                  stepWatch_.LapTime());
}

void ExposureThreadStandard::Mark(int index)
{
    marks_[index] = exposureWatch_.EllapsedMS();
}

}   // namespace VexaCore
