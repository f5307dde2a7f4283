#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "core/time/VexaTime.h"
#include "exposure/buffers/ImageBufferManager.h"
#include "exposure/fx2/IExposureControl.h"
#include "exposure/records/ExposureResult.h"
#include "exposure/records/ImageInfo.h"
#include "exposure/records/VexaCameraExposureDetails.h"

namespace VexaCore {

class ICameraIO;
class ICommandDevice;
class IFX2Device;
class IGuidingControl;
class IManagableVexaCameraControl;
class IParDevice;
class IVexaCameraDetails;

// The FX2 exposure algorithm shared by the five camera families: the geometry and the expected
// byte count of one exposure, the exposure-time code, the external trigger, the read request
// and the chunked download over the parallel bus with its progress percentage and its
// no-progress time-out, the 8-bit expansion and the oversampled average in place, and the
// drain of the bus. A family changes it only through the protected steps and constants below;
// the defaults here are those of the Vym family.
//
// Ownership: the camera details, the sensor commands, the command device, the parallel bus,
// the FX2 pins, the guiding control and the camera I/O lock are borrowed from the camera,
// which owns them and outlives the control. The control owns its two image buffers (heap or
// named shared memory, chosen at construction) and its result record.
//
// Threads and locks: every step runs on the camera's exposure thread, which holds the camera
// I/O lock around InitExposure and around SendReadCCD with DownloadExposure; the control takes
// no lock of its own there. The trigger steps run outside that hold: when the camera has
// given its I/O lock (SetCameraIO), the arming exchange, each poll cycle's device steps and
// the abort's pin change run as one task each under it, so that another part's send-and-read
// on the same bus (the Vym cooler) never takes a trigger reply or leaves one behind; sleeps
// never hold the lock. Without an I/O lock the steps rely on the command device's own lock.
// The percentage is atomic and may be read from any thread; DownloadPercentChanged fires
// synchronously on the exposure thread.
class VEXA_API ExposureControlBase : public IExposureControl
{
public:
    // The length that marks an overlapped exposure.
    static constexpr float OverlapMarker = -1.0f;
    // Largest read of one chunk of the download, in bytes.
    static constexpr int MaxChunkBytes = 5000000;
    static constexpr int ReadRetrySleepMs = 50;
    static constexpr int ReadRequestTimeoutMs = 30000;
    static constexpr int AfterDownloadTimeoutMs = 2000;

    // Process-wide switches, off at load; the cameras' exposure starts clear the first.
    // Nothing in the download reads either.
    static std::atomic<bool> KillDownloadThread;
    static std::atomic<bool> StopKillsAllDownloads;

    ExposureControlBase(IVexaCameraDetails* cameraDetails, IManagableVexaCameraControl* control,
                        ICommandDevice* commands, IParDevice* par, IFX2Device* fx2,
                        IGuidingControl* guiding, bool useMapping);
    ~ExposureControlBase() override;
    ExposureControlBase(const ExposureControlBase&) = delete;
    ExposureControlBase& operator=(const ExposureControlBase&) = delete;

    // Sets both buffers to length 0 (their heap blocks stay until the control goes); the next
    // InitExposure sizes a buffer again.
    void Shutdown() override;
    bool InitExposure(IVexaCameraExposureDetails* details, float seconds) override;
    bool InitWaitForTrigger() override;
    bool WaitForTrigger(IDownloadInfo* info) override;
    void SendReadCCD(float seconds, bool isBias, IVexaCameraExposureDetails* details,
                     bool awaitingTrigger) override;
    IExposureResult* DownloadExposure(IDownloadInfo* info) override;
    // Unless the read awaits a trigger: the trigger abort step (its reply ignored); the last
    // exposure length becomes 0.
    void AbortDownload() override;
    void SetStartAndEndToNow(float seconds) override;
    const ImageInfo* GetImageInfo() const override { return &imageInfo_; }
    const IImageBuffer* GetImageBuffer() const override { return buffers_.Current(); }
    int GetDownloadPercent() const override { return downloadPercent_.load(); }
    IEventHandler* DownloadPercentChanged() override { return &downloadPercentChanged_; }

    // Seconds.
    float GetLastExposureLength() const { return lastExposureLength_; }
    const IVexaTime* GetExposureStartTime() const { return &exposureStart_; }
    const IVexaTime* GetExposureEndTime() const { return &exposureEnd_; }
    // Stores the percentage and fires DownloadPercentChanged when it changed.
    void SetDownloadPercent(int percent);
    // The camera's I/O lock for the trigger steps (null, the default, for none). The FX2
    // families call it right after building the control.
    void SetCameraIO(ICameraIO* io) { io_ = io; }

    // --- The in-place conversions of the download ---
    // bytes bytes at the start of pixels, one a pixel, become 16-bit pixels b x 257; the buffer
    // holds 2 x bytes bytes. Runs from the last byte backwards, so that no byte is overwritten
    // before it is expanded.
    static void ExpandEightBit(unsigned short* pixels, int bytes);
    // words samples, three a pixel, become their integer means at the start of the buffer,
    // summed in int so that three full-scale samples stay full scale.
    static void AverageOverSampled(unsigned short* samples, int words);

protected:
    // --- Steps of the families ---
    // Before the first read of the download. Default: the exposure start and end stamps from
    // the actual length.
    virtual void PrepareExpectedData();
    // Stops the wait for the trigger on the camera; answers whether the reply is already in
    // reply. Default: trigger pin low, false (so the reply is still read).
    virtual bool DoAbortAwaitingTrigger(int* reply);
    // Reads the camera's trigger status into reply; false when nothing came. Default: the
    // reply's GetTriggerReplyLength bytes through the command device, little-endian.
    virtual bool DoAwitingTriggerGetRecok(bool aborted, int* reply);
    // Whether 'A' and 'I' mean the exposure runs (integrating). Default: false.
    virtual bool AwaitingTriggerHasIntegrating();
    // Repairs the received bytes before the conversion. Default: nothing.
    virtual void CorrectBuffer(unsigned char* data, int bytes);
    // After a complete download. Default: nothing.
    virtual void DoFinishImageDownload(unsigned short* pixels, long gapMs, bool expectPrecharge,
                                       ExposureResult* result);
    // After a download requested as awaiting a trigger. Default: trigger pin back to input,
    // then the release command polled for 'O'.
    virtual void DoCleanUpAwaitingTriggerAfterDownload();
    // Drains what the bridge still holds. Default: parallel-bus reads until one fails.
    virtual void DoFlushDeviceAfterDownload(int timeout, int chunkWords);
    // Default: pre-charge mode 2.
    virtual bool GetExpectPreCharge() const;
    // Pixels per row. Default: XNum / XBin of the working details.
    virtual int GetNXPix() const;
    // Pixels of the download. Default: pixels per row x rows, twice that for a hi-res read of
    // an interlaced sensor.
    virtual int GetNPix() const;
    // Whether reference rows follow the frame. Default: false.
    virtual bool GetApplyBlackLevelCorrection() const;
    // The exposure code, the actual length and the micro flag from the requested length.
    virtual void AssertExposureTime() = 0;
    // Before the read request of a non-positive length. Default: nothing.
    virtual void SendAmpCommand();
    // Defaults: 1 reply byte, 64 words, parallel-bus time-out 2, 30000 ms.
    virtual int GetTriggerReplyLength() const;
    virtual int GetFlushChunkSize() const;
    virtual int GetFlushReadTimeout() const;
    virtual int GetDownloadTimeout() const;
    // The bytes of the next read for bytes still expected. Default: unchanged.
    virtual int CorrectN(int bytes) const;
    // True when the download must not be read at all. Default: false.
    virtual bool CheckReadFail();

    // --- What the steps read and write ---
    IVexaCameraDetails* CameraDetails() const { return cameraDetails_; }
    const VexaCameraExposureDetails& Details() const { return details_; }
    ICommandDevice* Commands() const { return commands_; }
    IParDevice* Par() const { return par_; }
    IFX2Device* Fx2() const { return fx2_; }
    float RequestedSeconds() const { return requestedSeconds_; }
    float ActualSeconds() const { return actualSeconds_; }
    int ExposureCode() const { return exposureCode_; }
    bool IsMicroExposure() const { return micro_; }
    void SetExposureCode(int code, float actualSeconds, bool micro);
    // The code of the families that count in microseconds and milliseconds
    // (ExposureControlHelper::AssertExposureTimeZelkAndSci) from the requested length.
    void AssertMicroOrMilliseconds();
    void SetLastExposureLength(float seconds) { lastExposureLength_ = seconds; }
    int Rows() const { return rows_; }
    int PixelsPerRow() const { return pixelsPerRow_; }
    int SensorWidth() const { return sensorWidth_; }
    int SensorHeight() const { return sensorHeight_; }
    bool IsHiRes() const { return result_.IsHiRes(); }
    const VexaTime& ExposureStart() const { return exposureStart_; }
    VexaTime& CodeComputationTime() { return codeComputationTime_; }
    // Whether the download in progress carries the reference rows: decided at InitExposure,
    // so that a setting changed during the exposure cannot make the finishing step read rows
    // that were never asked for.
    bool ReferenceRowsExpected() const { return referenceRows_; }
    // The download in progress (null outside DownloadExposure).
    IDownloadInfo* CurrentDownload() const { return download_; }
    // Runs steps as one task under the camera I/O lock when one was given, else directly.
    bool RunDeviceSteps(const std::function<bool()>& steps);

private:
    // The chunked read; false when the download was aborted.
    bool ReadImage(IDownloadInfo* info, unsigned char* start);
    void ConvertAndFinish(unsigned char* start);
    // Milliseconds since the previous timing line of any download in the process.
    static int TimingLap();

    IVexaCameraDetails* cameraDetails_;
    IManagableVexaCameraControl* control_;
    VexaCameraExposureDetails details_;
    ICommandDevice* commands_;
    IParDevice* par_;
    IFX2Device* fx2_;
    IGuidingControl* guiding_;
    ExposureResult result_;
    float requestedSeconds_ = 0.0f;
    int32_t exposureCode_ = 0;
    float actualSeconds_ = 0.0f;
    bool micro_ = false;
    bool expectPrecharge_ = false;
    bool awaitingTrigger_ = false;
    int32_t rows_ = 0;
    int32_t pixelsPerRow_ = 0;
    int32_t pixelCount_ = 0;
    int32_t bytesStillExpected_ = 0;
    int32_t bytesExpectedInAll_ = 0;
    int32_t sensorWidth_ = 0;
    int32_t sensorHeight_ = 0;
    float lastExposureLength_ = 0.0f;
    VexaTime exposureStart_;
    VexaTime exposureEnd_;
    VexaTime codeComputationTime_;
    VexaTime lastDownloadEnd_;
    ImageInfo imageInfo_;
    ImageBufferManager buffers_;
    // Null when the current buffer could not be made (allocation failure, or a size no buffer
    // can have): the download then reads nothing and fails.
    unsigned short* writePointer_ = nullptr;
    std::atomic<int32_t> downloadPercent_{0};
    EventHandler downloadPercentChanged_;
    const float overlapMarker_ = OverlapMarker;
    bool referenceRows_ = false;
    IDownloadInfo* download_ = nullptr;
    ICameraIO* io_ = nullptr;
};

}   // namespace VexaCore
