#pragma once

#include "VexaExport.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"

namespace VexaCore {

// The Sony IMX455 read-out: windows in groups of 16 columns, starting 16 columns into the
// sensor's read-out, and of 2 rows; edges dropped in pairs of columns as on the IMX428. Binning
// and the image geometry as the IMX428's; the window, edges and download ignore half and
// packing (the camera offers no packed transfer).
class VEXA_API ExposureThreadFX3PixelCorrectorSonyIMX455
    : public ExposureThreadFX3PixelCorrectorSonyIMX428
{
public:
    static constexpr int ColumnOffset = 16;

    ExposureThreadFX3PixelCorrectorSonyIMX455(int sensorWidth, int sensorHeight, bool alignY,
                                              bool half);

    bool NeedIgnorePixels(const IVexaCameraExposureDetails* details, bool packed, int& left,
                          int& right, int& top, int& bottom) override;
    void GetCorrectedPixelsToSend(const IVexaCameraExposureDetails* details, bool packed, int& x,
                                  int& width, int& y, int& height, int& rowWords) override;
    void GetCorrectedPixelsToDownload(const IVexaCameraExposureDetails* details, bool packed,
                                      int& width, int& height, int& oddStart,
                                      int& paddedWidth) override;
};

}   // namespace VexaCore
