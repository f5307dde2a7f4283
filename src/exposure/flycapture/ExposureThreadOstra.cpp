/*
 * Runs a worker that waits for a request and takes one frame per pass. Expose sets up the capture
 * and fires the trigger, Download retrieves the frame and publishes the copy, and ThreadMain turns
 * the outcome into ready or failed. Expose reports to Download through errorValue_, so no frame is
 * retrieved after a failed trigger write. The request, state and buffers live in exposure_, which
 * callers also reach; the bins, captureRunning_ and errorValue_ are used by the worker alone.
 */
#include "exposure/flycapture/ExposureThreadOstra.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/IVexaCameraDetails.h"
#include "core/diagnostics/DebugHelper.h"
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

// Limits both ends, so the result can always be a divisor: 0 gives 1 and 4 gives 2.
int Clamped(int bin)
{
    return std::clamp(bin, 1, 2);
}

}   // namespace

ExposureThreadOstra::ExposureThreadOstra(IFlyCaptureDevice* device, IVexaCameraDetails* details)
    : device_(device),
      cameraDetails_(details),
      exposure_(true),
      worker_(LabelFor(device).c_str(), ShutdownRounds)
{
    // Started in the body, when every member is initialised, because the new thread uses them at
    // once.
    worker_.Start([this] { ThreadMain(); });
}

ExposureThreadOstra::~ExposureThreadOstra()
{
    StopAndJoin();
}

IWindowMessage* ExposureThreadOstra::GetWindowMessage()
{
    return WindowMessage::App();
}

bool ExposureThreadOstra::StartExposure(IVexaCameraExposureDetails* details, float seconds, bool,
                                        bool)
{
    return exposure_.Start(details, seconds, worker_);
}

bool ExposureThreadOstra::CancelExposure()
{
    return exposure_.Cancel(worker_);
}

void ExposureThreadOstra::Shutdown(bool wait)
{
    // Once the run flag is clear this returns immediately, even when wait is true; a caller that
    // needs the thread gone uses StopAndJoin.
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
        // The wake may come from a shutdown instead of a request, so the flag is read again before
        // the state is touched.
        if (!worker_.ShouldRun())
            return;
        if (!exposure_.IsState(ExposureState::Waiting)) {
            // A cancel is honoured here, at the pass after it.
            exposure_.SetState(ExposureState::Idle);
            continue;
        }
        Expose();
        ThreadSleeper::SleepMS(0);
        // Ready or failed is set before the state goes back to Idle, so a host that polls for Idle
        // finds the outcome already decided.
        if (Download())
            exposure_.SetReady(false);
        else
            exposure_.SetFailed();
        exposure_.SetState(ExposureState::Idle);
    }
}

void ExposureThreadOstra::Expose()
{
    const int xBin = Clamped(exposure_.Snapshot().GetXBin());
    const int yBin = Clamped(exposure_.Snapshot().GetYBin());
    // The geometry goes into the unpublished record; readers do not see it until Download
    // publishes it with the pixels.
    ImageInfo& back = exposure_.Back();
    back.SetXStart(exposure_.Snapshot().GetXStart());
    back.SetYStart(exposure_.Snapshot().GetYStart());
    back.SetWidth(exposure_.Snapshot().GetXNum() / xBin);
    back.SetHeight(exposure_.Snapshot().GetYNum() / yBin);
    back.SetXBin(xBin);
    back.SetYBin(yBin);
    // The exposure time in whole milliseconds.
    const auto ms = static_cast<float>(static_cast<int>(exposure_.LastLength() * 1000));

    // The stored bins start at 0 and clamped ones are at least 1, so the first pass always
    // configures. The block ends by retrieving one frame with a 1 ms shutter and ignoring it,
    // which keeps it from being taken for the requested image.
    if (xBin != xBin_ || yBin != yBin_) {
        xBin_ = xBin;
        yBin_ = yBin;
        if (captureRunning_ != 0)
            (void)device_->StopCapture();
        (void)device_->SetExposureModes(
            exposure_.Snapshot().GetXStart(), exposure_.Snapshot().GetYStart(),
            cameraDetails_->GetWidth(), cameraDetails_->GetHeight(), exposure_.Snapshot().GetXBin(),
            exposure_.Snapshot().GetYBin(), static_cast<int>(cameraDetails_->GetColourType()));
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
    // A failed write that reports type 0 becomes -1, since Download reads 0 as a trigger that was
    // fired.
    errorValue_ = written ? 0 : (type == 0 ? -1 : type);
}

bool ExposureThreadOstra::Download()
{
    DebugHelper::App()->WriteLine("Ostra-DownloadExposure");
    // Both error branches fail the pass; this value merely skips the closing log line.
    if (errorValue_ == 41)
        return false;
    if (errorValue_ != 0) {
        DebugHelper::App()->WriteLine("Ostra-DownloadExposure Done");
        return false;
    }
    int type = -1;
    const bool retrieved = device_->DownloadImage(&type);
    IFlyCaptureImage* image = device_->Image();
    const int b = Clamped(exposure_.Snapshot().GetXBin());
    const int c = Clamped(exposure_.Snapshot().GetYBin());
    const int rows = exposure_.Snapshot().GetYNum() / c;
    const int columns = exposure_.Snapshot().GetXNum() / b;
    bool copied = false;
    // The image pointer is used only after a successful retrieval, as the device may still hold an
    // earlier frame.
    if (retrieved && image != nullptr && image->GetData() != nullptr && rows > 0 && columns > 0) {
        unsigned char* out = exposure_.CreateBytes(rows * columns * 2);
        if (out != nullptr) {
            ExposureControlOstra::CopySubframe(
                image, out, rows, columns, exposure_.Snapshot().GetXStart() / b,
                exposure_.Snapshot().GetYStart() / c, cameraDetails_->GetWidth() / b);
            // Logs at most the first 100 pixels; a 5 by 4 subframe logs 20.
            const int shown = std::min(100, rows * columns);
            for (int i = 0; i < shown; ++i) {
                unsigned short value = 0;
                // Copied bytewise because out is a byte buffer, which avoids reading it through a
                // pointer of another type.
                std::memcpy(&value, out + 2 * i, 2);
                DebugHelper::App()->WriteLine("%d %d", i, value);
            }
            ImageInfo& back = exposure_.Back();
            // Set before Publish so that size and pixels go out together: 640 by 480 gives 614400
            // bytes. A pass that fails never reaches Publish.
            back.SetImageBufferSize(rows * columns * 2);
            exposure_.Publish();
            copied = true;
        }
    }
    DebugHelper::App()->WriteLine("Ostra-DownloadExposure Done");
    return copied;
}

}   // namespace VexaCore
