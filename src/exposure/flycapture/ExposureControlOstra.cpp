/*
 * Takes one software-triggered frame per exposure from a FlyCapture device and cuts the requested
 * subframe out of it. InitExposure must come first: it keeps the details, reconfigures the capture
 * if needed and fires the trigger. SendReadCCD then retrieves the frame and leaves the outcome in
 * errorType_, which DownloadExposure checks before it copies pixels into the double buffer.
 * capturePending_ carries over from one exposure to the next, so that a fired but unread frame is
 * drained before the next trigger.
 */
#include "exposure/flycapture/ExposureControlOstra.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "camera/IVexaCameraDetails.h"
#include "camera/control/IManagableVexaCameraControl.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/flycapture/IFlyCaptureImage.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

std::atomic<int> ExposureControlOstra::TriggerReadyLimitMs{DefaultTriggerReadyLimitMs};

namespace {

int AtLeastOne(int value)
{
    return value < 1 ? 1 : value;
}

// Caps from above only: 4 gives 2, but 0 stays 0, so code that divides by the result applies
// AtLeastOne first.
int Clamped(int bin)
{
    return std::min(bin, 2);
}

}   // namespace

ExposureControlOstra::ExposureControlOstra(IFlyCaptureDevice* device, IVexaCameraDetails* details,
                                           IManagableVexaCameraControl* cameraControl,
                                           unsigned triggerRegister)
    : device_(device),
      cameraDetails_(details),
      cameraControl_(cameraControl),
      buffers_(false),
      triggerRegister_(triggerRegister)
{}

bool ExposureControlOstra::InitExposure(IVexaCameraExposureDetails* details, float seconds)
{
    // A trigger fired earlier whose frame was never read would be this exposure's frame.
    if (capturePending_)
        (void)device_->DownloadImage();
    // Cleared before the open check, so that a closed device does not leave the previous
    // exposure's success behind.
    result_.Reset();
    if (!device_->IsOpen())
        return false;
    capturePending_ = true;
    details_ = details;

    const int xBin = Clamped(details->GetXBin());
    const int yBin = Clamped(details->GetYBin());
    info_.SetWidth(details->GetXNum() / AtLeastOne(details->GetXBin()));
    info_.SetHeight(details->GetYNum() / AtLeastOne(details->GetYBin()));
    info_.SetXStart(details->GetXStart());
    info_.SetYStart(details->GetYStart());
    info_.SetXBin(xBin);
    info_.SetYBin(yBin);
    // The stored bins start at 0, so a first exposure with bins of 1 or more configures the
    // capture. Bins 2 and 3 both clamp to 2, so a move between them does not.
    const bool changed = xBin != xBin_ || yBin != yBin_;
    xBin_ = xBin;
    yBin_ = yBin;

    SetDownloadPercent(0);
    length_ = seconds;

    if (changed || reconfigure_)
        Configure(details, seconds);
    if (captureRunning_ == 0)
        (void)device_->StartCapture();

    (void)device_->SetTriggerMode(true, 0, 0, 7);
    (void)device_->StartCapture();
    (void)device_->SetTriggerMode(true, 0, 0, 7);
    (void)device_->SetShutterInfo(false, true, seconds * 1000);
    (void)WaitForTriggerReady();
    ThreadSleeper::SleepMS(2);
    // The camera starts integrating at this write.
    (void)device_->WriteRegister(triggerRegister_, TriggerReady, false);
    return true;
}

// Applies the new geometry, then retrieves one frame with a 100 ms shutter and ignores it, so that
// it is not taken for the requested exposure. The real shutter time is set last, in milliseconds:
// 0.5 s is passed as 500.
void ExposureControlOstra::Configure(IVexaCameraExposureDetails* details, float seconds)
{
    if (captureRunning_ != 0)
        (void)device_->StopCapture();
    (void)device_->SetExposureModes(details->GetXStart(), details->GetYStart(),
                                    cameraDetails_->GetWidth(), cameraDetails_->GetHeight(),
                                    details->GetXBin(), details->GetYBin(),
                                    static_cast<int>(cameraDetails_->GetColourType()));
    (void)device_->SetConfigDropFrames(400, false);
    ThreadSleeper::SleepMS(2);
    (void)device_->SetShutterInfo(false, true, 100.0f);
    (void)device_->StartCapture();
    captureRunning_ = 1;
    (void)device_->SetShutterInfo(false, true, 100.0f);
    (void)WaitForTriggerReady();
    (void)cameraControl_->StartManualExposure(false);
    (void)device_->DownloadImage();
    (void)device_->SetShutterInfo(false, true, seconds * 1000);
    // Cleared only once the whole sequence has run, so one mark causes one reconfiguration.
    reconfigure_ = false;
}

bool ExposureControlOstra::WaitForTriggerReady()
{
    return WaitForTriggerReady(device_, triggerRegister_);
}

bool ExposureControlOstra::WaitForTriggerReady(IFlyCaptureDevice* device, unsigned triggerRegister)
{
    // Loaded once per wait: a change of the limit applies from the next wait on.
    const auto limit = std::chrono::milliseconds(TriggerReadyLimitMs.load());
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        unsigned value = 0;
        if (!device->ReadRegister(triggerRegister, &value))
            return false;
        // A set bit means the camera is still busy, despite the constant's name. The register is
        // read before the clock is checked, so even a limit of 0 gets one read.
        if ((value & TriggerReady) == 0)
            return true;
        if (std::chrono::steady_clock::now() - begin >= limit) {
            DebugHelper::App()->WriteLine("Ostra-WaitForTriggerReady Timeout");
            return false;
        }
    }
}

void ExposureControlOstra::SendReadCCD(float seconds, bool, IVexaCameraExposureDetails*, bool)
{
    DebugHelper::App()->WriteLine("Ostra-SendReadCCD");
    SetStartAndEndToNow(seconds);
    DebugHelper::App()->WriteLine("Ostra-SendReadCCD 1");
    // A device that answers false without a type (closed) must not read as success.
    int type = -1;
    const bool ok = device_->DownloadImage(&type);
    // A failure that reports type 0 is stored as -1, because DownloadExposure takes 0 as success;
    // any other type is kept as it is.
    errorType_ = ok ? 0 : (type == 0 ? -1 : type);
    // Cleared after a failed retrieval too, so the next InitExposure does not try to drain this
    // frame again.
    capturePending_ = false;
    DebugHelper::App()->WriteLine("Ostra-SendReadCCD Done");
}

IExposureResult* ExposureControlOstra::DownloadExposure(IDownloadInfo*)
{
    DebugHelper::App()->WriteLine("Ostra-DownloadExposure");
    // This and the other early returns hand back the result as InitExposure reset it, without
    // success. The object belongs to this class and is reused by the next exposure.
    if (errorType_ != 0 || details_ == nullptr)
        return &result_;

    IFlyCaptureImage* image = device_->Image();
    const int b = Clamped(AtLeastOne(details_->GetXBin()));
    const int c = Clamped(AtLeastOne(details_->GetYBin()));
    const int rows = details_->GetYNum() / c;
    const int columns = details_->GetXNum() / b;
    if (rows <= 0 || columns <= 0)
        return &result_;
    unsigned char* out = buffers_.CreateBytes(rows * columns * 2);
    if (out == nullptr)
        return &result_;
    buffers_.Switch();
    // Start and stride are converted to binned pixels to match the delivered image: at bin 2, a
    // sensor 1920 wide and an x start of 100 give a stride of 960 and x0 = 50.
    CopySubframe(image, out, rows, columns, details_->GetXStart() / b, details_->GetYStart() / c,
                 cameraDetails_->GetWidth() / b);

    SetDownloadPercent(100);
    result_.SetSuccess(true);
    DebugHelper::App()->WriteLine("Ostra-DownloadExposure Done");
    return &result_;
}

void ExposureControlOstra::CopySubframe(IFlyCaptureImage* image, unsigned char* out, int rows,
                                        int columns, int x0, int y0, int stride)
{
    const size_t rowBytes = static_cast<size_t>(columns) * 2;
    const unsigned char* data = image != nullptr ? image->GetData() : nullptr;
    const int64_t pixels = data != nullptr ? static_cast<int64_t>(image->GetDataSize() / 2) : 0;
    for (int r = 0; r < rows; ++r) {
        unsigned char* row = out + static_cast<size_t>(r) * rowBytes;
        const int64_t first = static_cast<int64_t>(y0 + r) * stride + x0;
        // Counts how many pixels of this row the image really holds. With stride 100, image row 2
        // and x0 = 10, first is 210; an image of 250 pixels then supplies 40 of 60 columns and the
        // last 20 become zero. A negative first zeroes the whole row.
        const int64_t inside = first < 0 ? 0 : std::clamp<int64_t>(pixels - first, 0, columns);
        if (inside > 0)
            std::memcpy(row, data + first * 2, static_cast<size_t>(inside) * 2);
        std::memset(row + inside * 2, 0, rowBytes - static_cast<size_t>(inside) * 2);
    }
}

void ExposureControlOstra::SetStartAndEndToNow(float seconds)
{
    exposureStart_.SetToNow();
    // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0126 s gives 13.1, hence 13.
    exposureEnd_.SetFrom(&exposureStart_, static_cast<int>(seconds * 1000 + 0.5));
}

void ExposureControlOstra::SetDownloadPercent(int percent)
{
    // exchange returns the old value in the same atomic step, so the event fires only on a real
    // change; setting 0 over 0 stays silent.
    if (downloadPercent_.exchange(percent) != percent)
        downloadPercentChanged_.Fire();
}

}   // namespace VexaCore
