#pragma once

#include "VexaExport.h"
#include "exposure/fx2/ExposureControlBase.h"

namespace VexaCore {

class IADCControl;
class IBlackLevelControl;
class IBrivoConfig;
class IKvDevice;

// The exposure control of the Brivo family. The camera always sends the whole sensor at the
// requested bins (after one probe word), followed, when the black level may adjust and the
// read is not a slow-mode pre-charge one, by reference rows; the control cuts the subframe out
// in place and moves the ADC offset towards the black-level optimum. Exposure codes are ticks
// of 1024 / 3,000,000 s. Before the first read it waits while the camera reports busy on FX2
// pin 4; the bus is not drained after the download.
//
// Ownership and threads as ExposureControlBase; the register device and the configuration are
// kept for the camera and not used here; the ADC and black-level controls are borrowed from
// the camera.
class VEXA_API ExposureControlBrivo : public ExposureControlBase
{
public:
    static constexpr int BusyPin = 4;
    static constexpr int TicksPerSecond = 3000000;
    static constexpr int SecondsPerTick = 1024;   // the tick is SecondsPerTick / TicksPerSecond
    // A reference mean this close to the optimum needs no change.
    static constexpr int BlackLevelTolerance = 100;
    // Reference rows are trusted only when the previous download ended this recently.
    static constexpr long BlackLevelGapMs = 500;

    ExposureControlBrivo(IVexaCameraDetails* cameraDetails, IManagableVexaCameraControl* control,
                         IKvDevice* kv, IBrivoConfig* config, IFX2Device* fx2,
                         ICommandDevice* commands, IParDevice* par, IADCControl* adc,
                         IBlackLevelControl* blackLevel, IGuidingControl* guiding, bool useMapping);

    // Moves the window of rows x cols pixels whose top-left pixel is (x, y) in a frame of
    // frameWidth x frameHeight pixels to the start of pixels, row after row, in place (a
    // pixel is wordsPerPixel 16-bit words). The part of the window outside the frame becomes
    // 0, so a window reaching past the sensor's edge never reads past the frame nor wraps
    // into the next row.
    static void CropSubframe(unsigned short* pixels, int wordsPerPixel, int frameWidth,
                             int frameHeight, int x, int y, int cols, int rows);

protected:
    // Only for a positive length: the exposure stamps, then the wait while pin 4 reads high.
    // The wait also ends when the pin cannot be read, on an abort of the download, and after
    // GetDownloadTimeout() ms (logged); the read loop then times out by itself if nothing
    // comes.
    void PrepareExpectedData() override;
    void DoFinishImageDownload(unsigned short* pixels, long gapMs, bool expectPrecharge,
                               ExposureResult* result) override;
    // Nothing: the camera sends exactly what was asked for.
    void DoFlushDeviceAfterDownload(int timeout, int chunkWords) override;
    bool GetExpectPreCharge() const override;
    int GetNPix() const override;
    bool GetApplyBlackLevelCorrection() const override;
    void AssertExposureTime() override;
    int GetFlushChunkSize() const override;
    int GetFlushReadTimeout() const override;
    int GetDownloadTimeout() const override;
    // Reads the probe word that precedes the image; true (read nothing) when it did not come.
    bool CheckReadFail() override;

private:
    void AdjustBlackLevel(const unsigned short* pixels, ExposureResult* result);

    IKvDevice* kv_;
    IBrivoConfig* config_;
    IADCControl* adc_;
    IBlackLevelControl* blackLevel_;
};

}   // namespace VexaCore
