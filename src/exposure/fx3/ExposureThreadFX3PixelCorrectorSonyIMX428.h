#pragma once

#include "VexaExport.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"

namespace VexaCore {

// The Sony IMX249, IMX304 and IMX428 read-out: windows in groups of 8 columns (and of 8 rows
// with alignY); the FPGA drops the edges in pairs of columns, so an odd start or width arrives
// padded and the host crops. With half the camera presents half the sensor resolution: every
// requested coordinate is doubled for the sensor and the image is binned 2 x 2 in software
// with averaging. On-sensor binning is written off (factor 1).
class VEXA_API ExposureThreadFX3PixelCorrectorSonyIMX428 : public IExposureThreadFX3PixelCorrector
{
public:
    ExposureThreadFX3PixelCorrectorSonyIMX428(int sensorWidth, int sensorHeight, bool alignY,
                                              bool half);

    bool NeedIgnorePixels(const IVexaCameraExposureDetails* details, bool packed, int& left,
                          int& right, int& top, int& bottom) override;
    bool NeedSetBinning(const IVexaCameraExposureDetails* details, bool& onSensor,
                        uint16_t& factor) override;
    bool GetBinningFactor(const IVexaCameraExposureDetails* details, int& xFactor,
                          int& yFactor) override;
    double GetBinningDivisor(const IVexaCameraExposureDetails* details) override;
    void GetCorrectedPixelsToSend(const IVexaCameraExposureDetails* details, bool packed, int& x,
                                  int& width, int& y, int& height, int& rowWords) override;
    void GetCorrectedPixelsToDownload(const IVexaCameraExposureDetails* details, bool packed,
                                      int& width, int& height, int& oddStart,
                                      int& paddedWidth) override;
    void GetCorrectedImageSizeIfForced(const IVexaCameraExposureDetails* details, int& x,
                                       int& width, int& y, int& height) override;

    using IExposureThreadFX3PixelCorrector::NeedSetBinning;

    int SensorWidth() const { return sensorWidth_; }
    int SensorHeight() const { return sensorHeight_; }
    bool AlignY() const { return alignY_; }
    bool Half() const { return half_; }

protected:
    // The requested coordinate in sensor pixels: doubled when half.
    int Scaled(int v) const { return half_ ? 2 * v : v; }
    // The 16-bit download of a window whose edges are dropped in pairs: xn values, plus 1
    // when xn is odd (padded), else plus 2 when xs is odd.
    static void PairedDownload(int xs, int xn, int yn, int& width, int& height, int& oddStart,
                               int& paddedWidth);

private:
    int sensorWidth_;
    int sensorHeight_;
    bool alignY_;
    bool half_;
};

}   // namespace VexaCore
