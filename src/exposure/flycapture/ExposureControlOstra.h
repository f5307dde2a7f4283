#pragma once

#include <atomic>
#include <cstdint>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "core/time/VexaTime.h"
#include "exposure/buffers/ImageBufferManager.h"
#include "exposure/fx2/IExposureControl.h"
#include "exposure/records/ExposureResult.h"
#include "exposure/records/ImageInfo.h"

namespace VexaCore {

class IFlyCaptureDevice;
class IFlyCaptureImage;
class IManagableVexaCameraControl;
class IVexaCameraDetails;

// The exposure steps of the FlyCapture camera, run by the standard exposure thread under the
// camera I/O lock. The capture stays configured and running between exposures: only a change
// of the clamped bins (at most 2) or MarkForReconfiguration reconfigures it, and that starts
// with StopCapture. Each exposure arms the software trigger, waits for the trigger register to
// be ready and writes it; the thread times the exposure on the host and SendReadCCD retrieves
// the frame; DownloadExposure copies the requested subframe out of the SDK image.
//
// Faults kept out: a retrieval with any error type but 0 gives an unsuccessful result (never
// a black image); the copy takes only pixels inside the SDK image (bins that make the camera
// deliver fewer rows than asked for give zero rows, not a read past its end); the trigger wait
// gives up after TriggerReadyLimitMs.
//
// Borrows the device, the camera details and the camera control, which must outlive it; the
// details given to InitExposure are read again by DownloadExposure. Owns its double buffer.
// No lock of its own.
class VEXA_API ExposureControlOstra : public IExposureControl
{
public:
    static constexpr unsigned TriggerReady = 0x80000000u;
    static constexpr int DefaultTriggerReadyLimitMs = 60000;

    // How long WaitForTriggerReady waits (process-wide, steady clock).
    static std::atomic<int> TriggerReadyLimitMs;

    ExposureControlOstra(IFlyCaptureDevice* device, IVexaCameraDetails* details,
                         IManagableVexaCameraControl* cameraControl, unsigned triggerRegister);
    ~ExposureControlOstra() override = default;
    ExposureControlOstra(const ExposureControlOstra&) = delete;
    ExposureControlOstra& operator=(const ExposureControlOstra&) = delete;

    void Shutdown() override {}
    // Configures (when needed), arms and fires the software trigger; false only for a closed
    // device (the SDK's configuration errors are not checked).
    bool InitExposure(IVexaCameraExposureDetails* details, float seconds) override;
    bool InitWaitForTrigger() override { return false; }
    bool WaitForTrigger(IDownloadInfo*) override { return false; }
    void SendReadCCD(float seconds, bool isBias, IVexaCameraExposureDetails* details,
                     bool awaitingTrigger) override;
    IExposureResult* DownloadExposure(IDownloadInfo* info) override;
    void AbortDownload() override {}
    void SetStartAndEndToNow(float seconds) override;
    const ImageInfo* GetImageInfo() const override { return &info_; }
    const IImageBuffer* GetImageBuffer() const override { return buffers_.Current(); }
    int GetDownloadPercent() const override { return downloadPercent_.load(); }
    IEventHandler* DownloadPercentChanged() override { return &downloadPercentChanged_; }

    // The next InitExposure reconfigures the capture (after a resume).
    void MarkForReconfiguration() { reconfigure_ = true; }

    // Reads the trigger register until bit 31 is clear (true), a read fails or the limit
    // passes (false, "Ostra-WaitForTriggerReady Timeout").
    bool WaitForTriggerReady();
    // The same wait on any device's trigger register.
    static bool WaitForTriggerReady(IFlyCaptureDevice* device, unsigned triggerRegister);

    // The subframe copy shared with the exported FlyCapture thread: rows × columns pixels of
    // the SDK image from pixel (y0 + r) × stride + x0 of row r, each taken only when it lies
    // inside the image's GetDataSize() / 2 pixels (otherwise 0); no data gives zeros.
    static void CopySubframe(IFlyCaptureImage* image, unsigned char* out, int rows, int columns,
                             int x0, int y0, int stride);

private:
    void SetDownloadPercent(int percent);
    void Configure(IVexaCameraExposureDetails* details, float seconds);

    IFlyCaptureDevice* device_;
    IVexaCameraDetails* cameraDetails_;
    IManagableVexaCameraControl* cameraControl_;
    IVexaCameraExposureDetails* details_ = nullptr;
    ExposureResult result_;
    std::atomic<int> downloadPercent_{0};
    EventHandler downloadPercentChanged_;
    float length_ = 0.0f;
    ImageInfo info_;
    ImageBufferManager buffers_;
    VexaTime exposureStart_;
    VexaTime exposureEnd_;
    int errorType_ = 0;
    int xBin_ = 0;
    int yBin_ = 0;
    int captureRunning_ = 0;
    bool reconfigure_ = false;
    bool capturePending_ = false;
    unsigned triggerRegister_;
};

}   // namespace VexaCore
