#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"
#include "core/threading/VexaWorker.h"
#include "exposure/threads/IManageableExposureThread.h"
#include "exposure/threads/RelayExposureState.h"

namespace VexaCore {

class IFlyCaptureDevice;
class IVexaCameraDetails;

// An exposure thread of its own over a FlyCapture device, for hosts that drive the camera
// without the camera object (the system's cameras do not build it). Each exposure configures
// the capture when the clamped bins change, arms and fires the software trigger, retrieves the
// frame and copies the subframe (inside the SDK image only) into shared-memory buffers.
//
// The worker is "ExposureThread Ostra <serial>" (50 shut-down rounds), started by the
// constructor. The state stays Waiting through the exposure and the download; a cancel shows
// as Aborting and is honoured only at the next pass. The image is ready (without an
// ImageReadyChanged) only when the trigger write and the retrieval succeeded and a frame was
// copied; otherwise the cycle ends image-failed. Start and cancel are serialised by a start
// lock; the record and buffer are published together.
//
// Borrows the device and the details, which must outlive it; the destructor calls StopAndJoin.
class VEXA_API ExposureThreadOstra : public IManageableExposureThread, public IDisposable
{
public:
    static constexpr int ShutdownRounds = 50;
    static constexpr unsigned TriggerRegister = 0x62C;

    ExposureThreadOstra(IFlyCaptureDevice* device, IVexaCameraDetails* details);
    ~ExposureThreadOstra() override;
    ExposureThreadOstra(const ExposureThreadOstra&) = delete;
    ExposureThreadOstra& operator=(const ExposureThreadOstra&) = delete;

    ExposureState GetExposureState() override { return exposure_.GetState(); }
    bool GetIsImageReady() override { return exposure_.IsReady(); }
    bool GetImageFailed() override { return exposure_.HasFailed(); }
    int GetImageDownloadPercent() override { return 0; }
    const IImageInfo* GetImageInfo() override { return exposure_.PublishedInfo(); }
    const IImageBuffer* GetImageBuffer() override { return exposure_.PublishedBuffer(); }
    float GetLastExposureLength() override { return exposure_.LastLength(); }
    const IVexaTime* GetExposureStartTime() override { return exposure_.StartTime(); }
    const IVexaTime* GetExposureEndTime() override { return exposure_.EndTime(); }
    IEventHandler* ImageReadyChanged() override { return exposure_.ImageReadyChanged(); }
    IEventHandler* ExposureStateChanged() override { return exposure_.StateChanged(); }
    IEventHandler* DownloadPercentChanged() override { return exposure_.DownloadPercentChanged(); }
    IEventHandler* ExposureStartTimeInfoChanged() override { return exposure_.StartTimeChanged(); }

    // The flags are not used.
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds, bool awaitingTrigger,
                       bool overlapped) override;
    bool CancelExposure() override;
    void SetPriority(int) override {}
    bool IsPerforming() override { return false; }
    IWindowMessage* GetWindowMessage() override;

    void Start() override {}
    void Shutdown(bool wait) override;
    void WaitForShutdown() override;
    // Clears the run flag, wakes the worker and waits for it beyond any bound; idempotent.
    void StopAndJoin();
    // (for tests) Whether no worker thread runs.
    bool HasStopped() const { return worker_.HasStopped(); }

private:
    void ThreadMain();
    void Expose();
    bool Download();
    IFlyCaptureDevice* device_;
    IVexaCameraDetails* cameraDetails_;
    int errorValue_ = 0;
    int xBin_ = 0;
    int yBin_ = 0;
    int captureRunning_ = 0;

    RelayExposureState exposure_;

    // Last: destroyed first, so its thread never outlives what it uses.
    VexaWorker worker_;
};

}   // namespace VexaCore
