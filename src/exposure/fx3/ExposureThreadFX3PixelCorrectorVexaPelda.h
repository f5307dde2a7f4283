#pragma once

#include "VexaExport.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"

namespace VexaCore {

// The Pelda camera's read-out: the window starts 64 columns and 22 rows into the sensor's
// read-out, in groups of 8 columns; no on-sensor binning; packed transfers are defined.
class VEXA_API ExposureThreadFX3PixelCorrectorVexaPelda : public IExposureThreadFX3PixelCorrector
{
public:
    static constexpr int ColumnOffset = 64;
    static constexpr int RowOffset = 22;

    // isDFC3: the product is 0xDFC3 (kept; the geometry does not depend on it).
    explicit ExposureThreadFX3PixelCorrectorVexaPelda(bool isDFC3);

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

    bool IsDFC3() const { return isDFC3_; }

private:
    bool isDFC3_;
};

}   // namespace VexaCore
