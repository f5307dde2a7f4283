#include "exposure/flycapture/ExposureThreadOstra.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/IVexaCameraDetails.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/flycapture/IFlyCaptureImage.h"
#include "exposure/flycapture/ExposureControlOstra.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"

namespace VexaCore {

namespace {

std::string LabelFor(IFlyCaptureDevice* device)
{
    char label[100];
    std::snprintf(label, sizeof(label), "ExposureThread Ostra %d", device->SerialNumber());
    return label;
}

int Clamped(int bin)
{
    return std::clamp(bin, 1, 2);
}

}   // namespace

ExposureThreadOstra::ExposureThreadOstra(IFlyCaptureDevice* device, IVexaCameraDetails* details)
    : device_(device),
      cameraDetails_(details),
      buffers_(true),
      publishedInfo_(&records_[0]),
      publishedBuffer_(buffers_.Current()),
      worker_(LabelFor(device).c_str(), ShutdownRounds)
{
    worker_.Start([this] { ThreadMain(); });
}

ExposureThreadOstra::~ExposureThreadOstra()
{
    StopAndJoin();
}

ExposureState ExposureThreadOstra::GetExposureState()
{
    return static_cast<ExposureState>(state_.load(std::memory_order_acquire));
}

bool ExposureThreadOstra::GetIsImageReady()
{
    return imageReady_.load(std::memory_order_acquire);
}

bool ExposureThreadOstra::GetImageFailed()
{
    return imageFailed_.load(std::memory_order_acquire);
}

const IImageInfo* ExposureThreadOstra::GetImageInfo()
{
    return publishedInfo_.load(std::memory_order_acquire);
}

const IImageBuffer* ExposureThreadOstra::GetImageBuffer()
{
    return publishedBuffer_.load(std::memory_order_acquire);
}

IWindowMessage* ExposureThreadOstra::GetWindowMessage()
{
    return WindowMessage::App();
}

bool ExposureThreadOstra::StartExposure(IVexaCameraExposureDetails* details, float seconds, bool,
                                        bool)
{
    ScopedLock<VexaLock> hold(startLock_);
    if (!IsState(ExposureState::Idle))
        return false;
    snapshot_.SetFrom(details);
    milliseconds_ = static_cast<int>(seconds * 1000);
    const bool wasReady = imageReady_.exchange(false, std::memory_order_acq_rel);
    imageFailed_.store(false, std::memory_order_release);
    startTime_.SetToNow();
    endTime_.SetFrom(&startTime_, static_cast<int>(seconds * 1000 + 0.5));
    lastExposureLength_.store(seconds);
    if (wasReady)
        imageReadyChanged_.Fire();
    state_.store(static_cast<int>(ExposureState::Waiting), std::memory_order_release);
    stateChanged_.Fire();
    startTimeChanged_.Fire();
    worker_.Signal();
    return true;
}

bool ExposureThreadOstra::CancelExposure()
{
    ScopedLock<VexaLock> hold(startLock_);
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

void ExposureThreadOstra::Shutdown(bool wait)
{
    if (!worker_.ShouldRun())
        return;
    worker_.Shutdown(false);
    if (wait)
        WaitForShutdown();
}

void ExposureThreadOstra::WaitForShutdown()
{
    worker_.WaitForShutdown();
}

void ExposureThreadOstra::StopAndJoin()
{
    worker_.Join();
}

void ExposureThreadOstra::ThreadMain()
{
    while (worker_.ShouldRun()) {
        worker_.WaitForever();
        if (!worker_.ShouldRun())
            return;
        if (!IsState(ExposureState::Waiting)) {
            // A cancel is honoured here, at the pass after it.
            SetState(ExposureState::Idle);
            continue;
        }
        Expose();
        ThreadSleeper::SleepMS(0);
        if (Download())
            imageReady_.store(true, std::memory_order_release);
        else
            imageFailed_.store(true, std::memory_order_release);
        SetState(ExposureState::Idle);
    }
}

void ExposureThreadOstra::Expose()
{
    const int xBin = Clamped(snapshot_.GetXBin());
    const int yBin = Clamped(snapshot_.GetYBin());
    ImageInfo& back = records_[back_];
    back.SetXStart(snapshot_.GetXStart());
    back.SetYStart(snapshot_.GetYStart());
    back.SetWidth(snapshot_.GetXNum() / xBin);
    back.SetHeight(snapshot_.GetYNum() / yBin);
    back.SetXBin(xBin);
    back.SetYBin(yBin);
    const auto ms = static_cast<float>(milliseconds_);

    if (xBin != xBin_ || yBin != yBin_) {
        xBin_ = xBin;
        yBin_ = yBin;
        if (captureRunning_ != 0)
            (void)device_->StopCapture();
        (void)device_->SetExposureModes(snapshot_.GetXStart(), snapshot_.GetYStart(),
                                        cameraDetails_->GetWidth(), cameraDetails_->GetHeight(),
                                        snapshot_.GetXBin(), snapshot_.GetYBin(),
                                        static_cast<int>(cameraDetails_->GetColourType()));
        (void)device_->SetConfigDropFrames(100, false);
        ThreadSleeper::SleepMS(2);
        (void)device_->SetShutterInfo(false, true, 1.0f);
        errorValue_ = 0;
        (void)device_->StartCapture(&errorValue_);
        captureRunning_ = 1;
        (void)device_->SetShutterInfo(false, true, 1.0f);
        (void)ExposureControlOstra::WaitForTriggerReady(device_, TriggerRegister);
        (void)device_->DownloadImage();
        (void)device_->SetShutterInfo(false, true, ms);
    }
    if (captureRunning_ == 0)
        (void)device_->StartCapture();
    (void)device_->SetTriggerMode(true, 0, 0, 7);
    (void)device_->SetShutterInfo(false, true, ms);
    (void)device_->StartCapture();
    (void)device_->StartCapture();
    (void)ExposureControlOstra::WaitForTriggerReady(device_, TriggerRegister);
    ThreadSleeper::SleepMS(2);
    // A device that answers false without a type (closed) is a failed write too.
    int type = -1;
    const bool written =
        device_->WriteRegister(TriggerRegister, ExposureControlOstra::TriggerReady, false, &type);
    errorValue_ = written ? 0 : (type == 0 ? -1 : type);
}

bool ExposureThreadOstra::Download()
{
    DebugHelper::App()->WriteLine("Ostra-DownloadExposure");
    result_.Reset();
    if (errorValue_ == 41)
        return false;
    if (errorValue_ != 0) {
        result_.SetSuccess(true);
        DebugHelper::App()->WriteLine("Ostra-DownloadExposure Done");
        return false;
    }
    int type = -1;
    const bool retrieved = device_->DownloadImage(&type);
    IFlyCaptureImage* image = device_->Image();
    const int b = Clamped(snapshot_.GetXBin());
    const int c = Clamped(snapshot_.GetYBin());
    const int rows = snapshot_.GetYNum() / c;
    const int columns = snapshot_.GetXNum() / b;
    bool copied = false;
    if (retrieved && image != nullptr && image->GetData() != nullptr && rows > 0 && columns > 0) {
        unsigned char* out = buffers_.CreateBytes(rows * columns * 2);
        if (out != nullptr) {
            ExposureControlOstra::CopySubframe(image, out, rows, columns, snapshot_.GetXStart() / b,
                                               snapshot_.GetYStart() / c,
                                               cameraDetails_->GetWidth() / b);
            const int shown = std::min(100, rows * columns);
            for (int i = 0; i < shown; ++i) {
                unsigned short value = 0;
                std::memcpy(&value, out + 2 * i, 2);
                DebugHelper::App()->WriteLine("%d %d", i, value);
            }
            ImageInfo& back = records_[back_];
            back.SetImageBufferSize(rows * columns * 2);
            buffers_.Switch();
            publishedInfo_.store(&back, std::memory_order_release);
            publishedBuffer_.store(buffers_.Current(), std::memory_order_release);
            back_ = 1 - back_;
            copied = true;
        }
    }
    result_.SetSuccess(true);
    DebugHelper::App()->WriteLine("Ostra-DownloadExposure Done");
    return copied;
}

void ExposureThreadOstra::SetState(ExposureState state)
{
    if (state_.exchange(static_cast<int>(state)) != static_cast<int>(state))
        stateChanged_.Fire();
}

bool ExposureThreadOstra::IsState(ExposureState state) const
{
    return state_.load(std::memory_order_acquire) == static_cast<int>(state);
}

}   // namespace VexaCore
