/*
 * Runs one worker thread that carries each accepted start through a foreign camera and publishes
 * the image. StartRelay and CancelExposure only change the shared state and signal; all exposure
 * traffic to the camera happens in the worker, from RunCycle through PollUntilReady to
 * CopyAndPublish. Each step answers a CycleEnd, and ThreadEnds alone makes ThreadMain return.
 * Cancels and shutdown are noticed between polls, so a camera call in progress is not interrupted.
 */
#include "exposure/threads/RelayExposureThread.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"

namespace VexaCore {

namespace {

// Atomic because any thread may set it while a worker reads it. Each abort wait reads it once at
// its beginning, so a change applies from the next wait on.
std::atomic<int> g_abortConfirmLimitMs{RelayExposureThread::DefaultAbortConfirmLimitMs};

std::string LabelFor(const IRelayCamera* camera)
{
    char label[100];
    // Keeps the low 32 bits and prints them signed: a handle ending in FFFFFFFF is labelled -1.
    const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(camera->Handle()));
    std::snprintf(label, sizeof(label), "ExposureThread %d", static_cast<int>(low));
    return label;
}

}   // namespace

void RelayExposureThread::SetAbortConfirmLimitMs(int ms)
{
    g_abortConfirmLimitMs.store(ms);
}

int RelayExposureThread::AbortConfirmLimitMs()
{
    return g_abortConfirmLimitMs.load();
}

// The label is taken from camera_, not from the parameter, which is already moved from and null by
// then. This relies on camera_ being declared before worker_.
RelayExposureThread::RelayExposureThread(std::unique_ptr<IRelayCamera> camera, bool useMapping)
    : camera_(std::move(camera)),
      exposure_(useMapping),
      worker_(LabelFor(camera_.get()).c_str(), ShutdownRounds)
{
    // Started in the body, when every member is built, since ThreadMain uses them at once.
    worker_.Start([this] { ThreadMain(); });
}

RelayExposureThread::~RelayExposureThread()
{
    StopAndJoin();
}

IWindowMessage* RelayExposureThread::GetWindowMessage()
{
    return WindowMessage::App();
}

// --- Callers' side ---

bool RelayExposureThread::StartRelay(IVexaCameraExposureDetails* details, float seconds)
{
    return exposure_.Start(details, seconds, worker_);
}

bool RelayExposureThread::CancelExposure()
{
    return exposure_.Cancel(worker_);
}

// --- Owner's side ---

void RelayExposureThread::Shutdown(bool wait)
{
    // Once the run flag is down this returns immediately, even with wait true; WaitForShutdown
    // still waits when called directly.
    if (!worker_.ShouldRun())
        return;
    worker_.Shutdown(false);
    if (wait)
        WaitForShutdown();
}

void RelayExposureThread::WaitForShutdown()
{
    worker_.WaitForShutdown();
}

void RelayExposureThread::StopAndJoin()
{
    worker_.Join();
}

// --- The worker ---

void RelayExposureThread::ThreadMain()
{
    while (worker_.ShouldRun()) {
        worker_.WaitForever();
        if (!worker_.ShouldRun())
            return;
        // A cancel that came before the cycle began: nothing was sent.
        if (exposure_.EnterState(ExposureState::Aborting, ExposureState::Idle))
            continue;
        // A wake-up may find nothing to do, for instance when the poll has already dealt with the
        // cancel that signalled.
        if (!exposure_.IsState(ExposureState::Waiting))
            continue;
        if (RunCycle() == CycleEnd::ThreadEnds)
            return;
    }
}

RelayExposureThread::CycleEnd RelayExposureThread::RunCycle()
{
    ImageInfo& back = exposure_.Back();
    back.SetHasPrecharge(false);
    back.SetIsOddBin(false);

    (void)camera_->Bin(exposure_.Snapshot().GetXBin(), exposure_.Snapshot().GetYBin());
    (void)camera_->Subframe(exposure_.Snapshot().GetXStart(), exposure_.Snapshot().GetYStart(),
                            exposure_.Snapshot().GetXNum(), exposure_.Snapshot().GetYNum());
    (void)camera_->SetPreview(exposure_.Snapshot().GetIsPreview());
    // The answers to the settings calls above are ignored; only a refused start fails the cycle.
    const int started = camera_->StartExposure(exposure_.LastLength());
    if (started != 0) {
        char reason[64];
        std::snprintf(reason, sizeof(reason), "start answered %d", started);
        return Fail(reason);
    }
    (void)exposure_.EnterState(ExposureState::Waiting, ExposureState::Exposing);

    // If a cancel arrived while the settings were being sent, the change to Exposing did not take
    // place and the state is still Aborting, which the poll picks up.
    const CycleEnd polled = PollUntilReady();
    if (polled != CycleEnd::Published)
        return polled;
    return CopyAndPublish();
}

RelayExposureThread::CycleEnd RelayExposureThread::PollUntilReady()
{
    while (!camera_->ImageReady()) {
        // Tested before the cancel, so a thread told to end sends the abort but does not wait for
        // it to be confirmed.
        if (!worker_.ShouldRun()) {
            (void)camera_->AbortExposure();
            return CycleEnd::ThreadEnds;
        }
        if (exposure_.IsState(ExposureState::Aborting)) {
            (void)camera_->AbortExposure();
            if (!WaitForAbortConfirmed())
                return CycleEnd::ThreadEnds;
            exposure_.SetState(ExposureState::Idle);
            return CycleEnd::Aborted;
        }
        // Succeeds once per exposure: later polls that still read 4 find the state no longer
        // Exposing and change nothing.
        if (camera_->CameraState() == 4)
            (void)exposure_.EnterState(ExposureState::Exposing, ExposureState::Downloading);
        ThreadSleeper::SleepMS(1);
    }
    // A cancel after the last poll: the host asked for no image, whatever the camera has.
    if (!worker_.ShouldRun())
        return CycleEnd::ThreadEnds;
    if (exposure_.IsState(ExposureState::Aborting)) {
        exposure_.SetState(ExposureState::Idle);
        return CycleEnd::Aborted;
    }
    // Nothing is published yet; here the value only tells RunCycle to go on to the copy.
    return CycleEnd::Published;
}

bool RelayExposureThread::WaitForAbortConfirmed()
{
    const auto limit = std::chrono::milliseconds(AbortConfirmLimitMs());
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        // The camera is asked before the limit is tested, so even a limit of 0 gets one look at
        // its state.
        const int state = camera_->CameraState();
        if (state == 0)
            return true;
        if (!worker_.ShouldRun())
            return false;
        if (std::chrono::steady_clock::now() - begin >= limit) {
            DebugHelper::App()->WriteLine("Relay abort not confirmed %d", state);
            // Running out of time counts as confirmed: the cycle ends Idle and the next start is
            // accepted, though the camera has not reported idle.
            return true;
        }
        ThreadSleeper::SleepMS(1);
    }
}

RelayExposureThread::CycleEnd RelayExposureThread::CopyAndPublish()
{
    // The zeros matter because the call's answer is ignored: if it writes nothing, the width stays
    // 0 and the cycle fails as an empty image.
    int x = 0, y = 0, width = 0, height = 0, xBin = 0, yBin = 0;
    (void)camera_->GetImageData(&x, &y, &width, &height, &xBin, &yBin);
    if (width <= 0 || height <= 0)
        return Fail("empty image");
    // Two bytes per pixel, multiplied in 64 bits so the check below sees the true size: 40000 x
    // 30000 gives 2,400,000,000, above the 2,147,483,647 limit, and is refused.
    const int64_t size = static_cast<int64_t>(width) * height * 2;
    if (size > std::numeric_limits<int32_t>::max())
        return Fail("image too large");
    const auto bytes = static_cast<int32_t>(size);

    unsigned char* block = exposure_.CreateBytes(bytes);
    if (block == nullptr)
        return Fail("no image buffer");
    // The bytes go to the back buffer, so a copy that fails halfway leaves the published image
    // untouched.
    if (const char* reason = camera_->CopyImage(block, bytes))
        return Fail(reason);

    ImageInfo& back = exposure_.Back();
    back.SetXStart(x);
    back.SetYStart(y);
    back.SetWidth(width);
    back.SetHeight(height);
    back.SetXBin(xBin);
    back.SetYBin(yBin);
    back.SetImageBufferSize(bytes);
    // The order matters: the image is in place before the ready flag announces it, and Idle comes
    // last because it lets in the next start, whose clearing of the flag would otherwise be undone
    // by SetReady.
    exposure_.Publish();
    exposure_.SetReady(true);
    exposure_.SetState(ExposureState::Idle);
    return CycleEnd::Published;
}

RelayExposureThread::CycleEnd RelayExposureThread::Fail(const char* reason)
{
    DebugHelper::App()->WriteLine("Relay exposure failed: %s", reason);
    // Set before Idle, so a host that sees the cycle end can already read the failure, and a start
    // accepted after it clears the flag for good.
    exposure_.SetFailed();
    exposure_.SetState(ExposureState::Idle);
    return CycleEnd::Failed;
}

}   // namespace VexaCore
