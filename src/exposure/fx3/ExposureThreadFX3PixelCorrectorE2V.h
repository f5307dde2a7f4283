#pragma once

#include "VexaExport.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"

namespace VexaCore {

// The E2V camera's read-out passes the request through: the window, the download and the
// image equal the subframe, no edge is dropped, and the on-sensor binning registers are
// written with what the caller preset (NeedSetBinning leaves its outputs untouched).
class VEXA_API ExposureThreadFX3PixelCorrectorE2V : public IExposureThreadFX3PixelCorrector
{
public:
    // flag: kept, not read.
    ExposureThreadFX3PixelCorrectorE2V(int sensorWidth, int sensorHeight, bool flag);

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
    bool Flag() const { return flag_; }

private:
    int sensorWidth_;
    int sensorHeight_;
    bool flag_;
};

}   // namespace VexaCore
