#include "exposure/threads/RelayExposureThread.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"

namespace VexaCore {

namespace {

std::atomic<int> g_abortConfirmLimitMs{RelayExposureThread::DefaultAbortConfirmLimitMs};

std::string LabelFor(const IRelayCamera* camera)
{
    char label[100];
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

RelayExposureThread::RelayExposureThread(std::unique_ptr<IRelayCamera> camera, bool useMapping)
    : camera_(std::move(camera)),
      buffers_(useMapping),
      publishedInfo_(&records_[0]),
      publishedBuffer_(buffers_.Current()),
      worker_(LabelFor(camera_.get()).c_str(), ShutdownRounds)
{
    worker_.Start([this] { ThreadMain(); });
}

RelayExposureThread::~RelayExposureThread()
{
    StopAndJoin();
}

// --- Readers ---

ExposureState RelayExposureThread::GetExposureState()
{
    return static_cast<ExposureState>(state_.load(std::memory_order_acquire));
}

bool RelayExposureThread::GetIsImageReady()
{
    return imageReady_.load(std::memory_order_acquire);
}

bool RelayExposureThread::GetImageFailed()
{
    return imageFailed_.load(std::memory_order_acquire);
}

const IImageInfo* RelayExposureThread::GetImageInfo()
{
    return publishedInfo_.load(std::memory_order_acquire);
}

const IImageBuffer* RelayExposureThread::GetImageBuffer()
{
    return publishedBuffer_.load(std::memory_order_acquire);
}

float RelayExposureThread::GetLastExposureLength()
{
    return lastExposureLength_.load();
}

IWindowMessage* RelayExposureThread::GetWindowMessage()
{
    return WindowMessage::App();
}

// --- Callers' side ---

bool RelayExposureThread::StartRelay(IVexaCameraExposureDetails* details, float seconds)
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

    worker_.Signal();
    return true;
}

bool RelayExposureThread::CancelExposure()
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
    worker_.Signal();
    return true;
}

// --- Owner's side ---

void RelayExposureThread::Shutdown(bool wait)
{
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
        if (EnterState(ExposureState::Aborting, ExposureState::Idle))
            continue;
        if (!IsState(ExposureState::Waiting))
            continue;
        if (RunCycle() == CycleEnd::ThreadEnds)
            return;
    }
}

RelayExposureThread::CycleEnd RelayExposureThread::RunCycle()
{
    ImageInfo& back = records_[back_];
    back.SetHasPrecharge(false);
    back.SetIsOddBin(false);

    (void)camera_->Bin(snapshot_.GetXBin(), snapshot_.GetYBin());
    (void)camera_->Subframe(snapshot_.GetXStart(), snapshot_.GetYStart(), snapshot_.GetXNum(),
                            snapshot_.GetYNum());
    (void)camera_->SetPreview(snapshot_.GetIsPreview());
    const int started = camera_->StartExposure(lastExposureLength_.load());
    if (started != 0) {
        char reason[64];
        std::snprintf(reason, sizeof(reason), "start answered %d", started);
        return Fail(reason);
    }
    (void)EnterState(ExposureState::Waiting, ExposureState::Exposing);

    const CycleEnd polled = PollUntilReady();
    if (polled != CycleEnd::Published)
        return polled;
    return CopyAndPublish();
}

RelayExposureThread::CycleEnd RelayExposureThread::PollUntilReady()
{
    while (!camera_->ImageReady()) {
        if (!worker_.ShouldRun()) {
            (void)camera_->AbortExposure();
            return CycleEnd::ThreadEnds;
        }
        if (IsState(ExposureState::Aborting)) {
            (void)camera_->AbortExposure();
            if (!WaitForAbortConfirmed())
                return CycleEnd::ThreadEnds;
            SetState(ExposureState::Idle);
            return CycleEnd::Aborted;
        }
        if (camera_->CameraState() == 4)
            (void)EnterState(ExposureState::Exposing, ExposureState::Downloading);
        ThreadSleeper::SleepMS(1);
    }
    // A cancel after the last poll: the host asked for no image, whatever the camera has.
    if (!worker_.ShouldRun())
        return CycleEnd::ThreadEnds;
    if (IsState(ExposureState::Aborting)) {
        SetState(ExposureState::Idle);
        return CycleEnd::Aborted;
    }
    return CycleEnd::Published;
}

bool RelayExposureThread::WaitForAbortConfirmed()
{
    const auto limit = std::chrono::milliseconds(AbortConfirmLimitMs());
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        const int state = camera_->CameraState();
        if (state == 0)
            return true;
        if (!worker_.ShouldRun())
            return false;
        if (std::chrono::steady_clock::now() - begin >= limit) {
            DebugHelper::App()->WriteLine("Relay abort not confirmed %d", state);
            return true;
        }
        ThreadSleeper::SleepMS(1);
    }
}

RelayExposureThread::CycleEnd RelayExposureThread::CopyAndPublish()
{
    int x = 0, y = 0, width = 0, height = 0, xBin = 0, yBin = 0;
    (void)camera_->GetImageData(&x, &y, &width, &height, &xBin, &yBin);
    if (width <= 0 || height <= 0)
        return Fail("empty image");
    const int64_t size = static_cast<int64_t>(width) * height * 2;
    if (size > std::numeric_limits<int32_t>::max())
        return Fail("image too large");
    const auto bytes = static_cast<int32_t>(size);

    unsigned char* block = buffers_.CreateBytes(bytes);
    if (block == nullptr)
        return Fail("no image buffer");
    if (const char* reason = camera_->CopyImage(block, bytes))
        return Fail(reason);

    ImageInfo& back = records_[back_];
    back.SetXStart(x);
    back.SetYStart(y);
    back.SetWidth(width);
    back.SetHeight(height);
    back.SetXBin(xBin);
    back.SetYBin(yBin);
    back.SetImageBufferSize(bytes);
    buffers_.Switch();
    publishedInfo_.store(&back, std::memory_order_release);
    publishedBuffer_.store(buffers_.Current(), std::memory_order_release);
    back_ = 1 - back_;

    if (!imageReady_.exchange(true, std::memory_order_acq_rel))
        imageReadyChanged_.Fire();
    SetState(ExposureState::Idle);
    return CycleEnd::Published;
}

RelayExposureThread::CycleEnd RelayExposureThread::Fail(const char* reason)
{
    DebugHelper::App()->WriteLine("Relay exposure failed: %s", reason);
    imageFailed_.store(true, std::memory_order_release);
    SetState(ExposureState::Idle);
    return CycleEnd::Failed;
}

// --- State ---

void RelayExposureThread::SetState(ExposureState state)
{
    if (state_.exchange(static_cast<int>(state)) != static_cast<int>(state))
        stateChanged_.Fire();
}

bool RelayExposureThread::EnterState(ExposureState from, ExposureState to)
{
    int expected = static_cast<int>(from);
    if (!state_.compare_exchange_strong(expected, static_cast<int>(to)))
        return false;
    stateChanged_.Fire();
    return true;
}

bool RelayExposureThread::IsState(ExposureState state) const
{
    return state_.load(std::memory_order_acquire) == static_cast<int>(state);
}

}   // namespace VexaCore
