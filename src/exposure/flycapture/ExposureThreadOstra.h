#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "core/events/IDisposable.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "core/time/VexaTime.h"
#include "exposure/buffers/ImageBufferManager.h"
#include "exposure/records/ExposureResult.h"
#include "exposure/records/ImageInfo.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "exposure/threads/IManageableExposureThread.h"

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

    ExposureState GetExposureState() override;
    bool GetIsImageReady() override;
    bool GetImageFailed() override;
    int GetImageDownloadPercent() override { return 0; }
    const IImageInfo* GetImageInfo() override;
    const IImageBuffer* GetImageBuffer() override;
    float GetLastExposureLength() override { return lastExposureLength_.load(); }
    const IVexaTime* GetExposureStartTime() override { return &startTime_; }
    const IVexaTime* GetExposureEndTime() override { return &endTime_; }
    IEventHandler* ImageReadyChanged() override { return &imageReadyChanged_; }
    IEventHandler* ExposureStateChanged() override { return &stateChanged_; }
    IEventHandler* DownloadPercentChanged() override { return &downloadPercentChanged_; }
    IEventHandler* ExposureStartTimeInfoChanged() override { return &startTimeChanged_; }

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
    void SetState(ExposureState state);
    bool IsState(ExposureState state) const;

    IFlyCaptureDevice* device_;
    IVexaCameraDetails* cameraDetails_;
    ExposureResult result_;
    int errorValue_ = 0;
    int xBin_ = 0;
    int yBin_ = 0;
    int captureRunning_ = 0;
    int milliseconds_ = 0;

    std::atomic<int> state_{static_cast<int>(ExposureState::Idle)};
    std::atomic<bool> imageReady_{false};
    std::atomic<bool> imageFailed_{false};
    ImageInfo records_[2];
    int back_ = 1;
    ImageBufferManager buffers_;
    std::atomic<const IImageInfo*> publishedInfo_;
    std::atomic<const IImageBuffer*> publishedBuffer_;
    std::atomic<float> lastExposureLength_{0.0f};
    VexaTime startTime_;
    VexaTime endTime_;
    VexaCameraExposureDetails snapshot_;
    VexaLock startLock_;

    EventHandler imageReadyChanged_;
    EventHandler stateChanged_;
    EventHandler downloadPercentChanged_;
    EventHandler startTimeChanged_;

    // Last: destroyed first, so its thread never outlives what it uses.
    VexaWorker worker_;
};

}   // namespace VexaCore
