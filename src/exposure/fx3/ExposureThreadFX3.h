#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "core/events/IDisposable.h"
#include "core/threading/VexaLock.h"
#include "core/threading/VexaWorker.h"
#include "core/time/StopWatch.h"
#include "core/time/VexaTime.h"
#include "exposure/buffers/FX3ImageManager.h"
#include "exposure/fx3/ExposureThreadFX3Register.h"
#include "exposure/fx3/ExposureThreadFX3Report.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "exposure/threads/IExternalTriggerControl.h"
#include "exposure/threads/IManageableExposureThread.h"

namespace VexaCore {

class ExposureThreadFX3WaitTime;
class ICameraSpecificOptions;
class IExposureThreadFX3PixelCorrector;
class IFX3FPGA;
class IFX3FPGAPowerUp;
class IHotPixelRemover;
class IVexaCameraDetails;

// The host's fast-mode frame callback: the camera handle, the start, the binned size, the bins
// and the published 16-bit pixels. Called on the camera's fast-mode thread.
using FastModeCallback = void (*)(void* handle, int xStart, int yStart, int width, int height,
                                  int xBin, int yBin, void* pixels);

// The exposure thread of an FX3 camera. A worker programs the FPGA for each exposure (cached
// registers: only changed values are sent), lets it run (the wait policy, on the worker's
// wake-up trigger, so a cancel ends it), downloads the frame over the bulk endpoint, turns it
// into the requested image (crop, unpack, bin), removes hot pixels, stamps it and publishes it
// in the double buffer, then fires the exposure-ready message. In fast mode frames follow one
// another without waiting and each published frame is handed to a second worker, which
// unpacks a packed frame, removes its hot pixels and calls the host's callback on it while the
// next frame downloads into the other buffer. An armed external trigger makes every exposure a
// read of the frame the camera sends on its trigger.
//
// Owns its workers, image buffers, report and details copy; borrows the device, FPGA, power-up,
// options, corrector, wait policy, hot-pixel remover and details, which the camera keeps until
// the thread is deleted. Takes no camera lock: the device serialises its own requests, and the
// triggered read runs unlocked so that a disarm can cancel it. Locks: one start lock around
// start, cancel, arm and disarm (never held with another of these); the publish lock, then an
// image-manager lock; the fast-mode lock alone. Events fire on the thread that makes the change.
//
// Lifetime: StopAndJoin (also the destructor's first step) stops both workers beyond any
// bound, cancelling a triggered read until the worker has left it, so nothing the threads use
// is freed under them.
class VEXA_API ExposureThreadFX3 : public IManageableExposureThread,
                                   public IExternalTriggerControl,
                                   public IDisposable
{
public:
    static constexpr int ShutdownRounds = 100;
    static constexpr int AbortingTries = 50;
    static constexpr int AbortingPollMs = 100;
    static constexpr int StopFlushDelayMs = 500;
    static constexpr int MarlExtraMs = 25;
    // Spare pixels per row of the sensor behind each image block: a read-out wider than the
    // image (an odd start, a padded width, a packed window) lands there before it is cropped.
    static constexpr int SparePixelsPerRow = 16;

    static constexpr uint16_t StartCommand = 0x301;
    static constexpr uint16_t StopCommand = 0x302;
    static constexpr uint16_t PadDataOption = 13;
    static constexpr uint16_t BitSendModeOption = 15;

    // Builds everything and starts nothing; std::bad_alloc from the image buffers reaches the
    // caller.
    ExposureThreadFX3(void* handle, IVexaCameraDetails* details, int width, int height,
                      IFX3Device* device, IFX3FPGA* fpga, IFX3FPGAPowerUp* powerUp,
                      ICameraSpecificOptions* options, IExposureThreadFX3PixelCorrector* corrector,
                      ExposureThreadFX3WaitTime* waitTime, IHotPixelRemover* remover,
                      bool useMapping);
    ~ExposureThreadFX3() override;
    ExposureThreadFX3(const ExposureThreadFX3&) = delete;
    ExposureThreadFX3& operator=(const ExposureThreadFX3&) = delete;

    // --- IExposureInfo ---
    ExposureState GetExposureState() override;
    bool GetIsImageReady() override { return imageReady_.load(); }
    // True after an exposure ended without a new image (no data arrived).
    bool GetImageFailed() override { return imageFailed_.load(); }
    int GetImageDownloadPercent() override { return 0; }
    const IImageInfo* GetImageInfo() override { return images_.GetImageInfo(); }
    const IImageBuffer* GetImageBuffer() override { return images_.GetImageBuffer(); }
    float GetLastExposureLength() override { return lastLength_.load(); }
    const IVexaTime* GetExposureStartTime() override { return &startTime_; }
    const IVexaTime* GetExposureEndTime() override { return &endTime_; }
    IEventHandler* ImageReadyChanged() override { return &imageReadyChanged_; }
    IEventHandler* ExposureStateChanged() override { return &exposureStateChanged_; }
    IEventHandler* DownloadPercentChanged() override { return &downloadPercentChanged_; }
    IEventHandler* ExposureStartTimeInfoChanged() override { return &startTimeInfoChanged_; }

    // --- IExposureThread ---
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds, bool awaitingTrigger,
                       bool overlapped) override;
    bool CancelExposure() override;
    void SetPriority(int) override {}
    bool IsPerforming() override { return false; }
    IWindowMessage* GetWindowMessage() override;

    // --- IManageableExposureThread ---
    void Start() override;
    // Stops the fast-mode worker, cancels a pending triggered read and stops the worker, each
    // with its bounded polls; the flag is not used.
    void Shutdown(bool wait) override;
    void WaitForShutdown() override {}

    // --- IExternalTriggerControl ---
    bool ArmExternalTrigger() override;
    bool DisarmExternalTrigger() override;

    // fast: frames follow one another until a cancel, each handed to the fast-mode callback.
    bool StartExposure(IVexaCameraExposureDetails* details, float seconds, bool awaitingTrigger,
                       bool overlapped, bool fast);
    bool SetFastCallback(FastModeCallback callback);
    void SetInsertChecksum(bool on) { insertChecksum_.store(on); }

    // Ends both workers beyond any bound (see the class comment). Idempotent.
    void StopAndJoin();

    // Averages the software bins of a 16-bit transfer in place.
    static void BinPixels(IExposureThreadFX3PixelCorrector* corrector, uint16_t* buffer,
                          const IVexaCameraExposureDetails* details);

    // Runs each worker's body inside wrapper (for tests: a scoped sleep recorder or clock
    // override on the threads, which no constructor parameter can reach). Set before Start.
    void SetThreadWrapperForTest(std::function<void(const std::function<void()>&)> wrapper);

private:
    void ThreadMain();
    void FastModeMain();
    // True when the cycle is to end here: the worker is told to stop, or the exposure was
    // cancelled and may be (stateOnly: whatever the camera says).
    bool ShutdownOrAbort(bool stateOnly);
    bool InitExposure(int ms);
    bool WaitExposure(int ms);
    bool DownloadExposure(uint16_t*& pixels);
    bool ReadFrame(uint16_t* buffer, int needed, int& received);
    void Publish();
    void HandOver(uint16_t* pixels);
    void CountDownload(uint16_t* buffer, int received, int width, int height);

    // The stages of the timing line, in the order a cycle reaches them.
    enum
    {
        WakeMark,
        InitMark,
        WaitMark,
        ReadMark,
        TransformMark,
        PublishMark,
        MessageMark,
        MarkCount,
    };
    void Mark(int stage);

    void SetState(ExposureState state);
    // Moves from expected to state only; a cancel that came first stays.
    bool EnterState(ExposureState expected, ExposureState state);
    void SetImageReady(bool ready);
    bool CanAbortBeforeDownload() const;
    void Run(const std::function<void()>& body);

    void* handle_;
    IFX3Device* device_;
    IFX3FPGA* fpga_;
    IFX3FPGAPowerUp* powerUp_;
    ExposureThreadFX3Report report_;

    std::atomic<int> state_{static_cast<int>(ExposureState::Idle)};
    std::atomic<bool> fast_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> imageReady_{false};
    std::atomic<bool> imageFailed_{false};
    std::atomic<bool> insertChecksum_{true};

    ExposureThreadFX3Register<1, true> exposureTime_;
    ExposureThreadFX3Register<4> window_;
    ExposureThreadFX3Register<4> rowWords_;
    ExposureThreadFX3Register<4> edges_;
    ExposureThreadFX3Register<1> binningOn_;
    ExposureThreadFX3Register<1> binningFactor_;

    VexaLock startLock_;
    VexaLock publishLock_;
    FX3ImageManager images_;

    // The frame handed to the fast-mode worker, under fastLock_.
    struct FastFrame
    {
        FastModeCallback callback = nullptr;
        void* handle = nullptr;
        VexaCameraExposureDetails details;
        bool packed = false;
        bool scale = false;
        int count = 0;
        uint16_t* pixels = nullptr;
    };
    VexaLock fastLock_;
    FastFrame fastFrame_;

    VexaTime startTime_;
    VexaTime endTime_;
    std::atomic<float> lastLength_{0};

    IVexaCameraDetails* details_;
    std::atomic<float> requested_{0};
    VexaCameraExposureDetails exposure_;
    std::atomic<bool> padData_{false};
    std::atomic<bool> bitSendMode_{false};
    ICameraSpecificOptions* options_;
    IExposureThreadFX3PixelCorrector* corrector_;
    ExposureThreadFX3WaitTime* waitTime_;
    IHotPixelRemover* remover_;

    EventHandler imageReadyChanged_;
    EventHandler exposureStateChanged_;
    EventHandler downloadPercentChanged_;
    EventHandler startTimeInfoChanged_;

    // The worker's alone: the cycle's stopwatch and its stage marks.
    StopWatch cycleWatch_;
    int marks_[MarkCount] = {};
    std::function<void(const std::function<void()>&)> wrapper_;

    // Last: the workers go first, after StopAndJoin has ended their threads.
    VexaWorker worker_;
    VexaWorker fastWorker_;
};

}   // namespace VexaCore
