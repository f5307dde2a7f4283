/*
 * Answers the geometry and binning queries for this camera from the exposure details or constants
 * alone; no method changes a member, so calls can come in any order.
 */
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorE2V.h"

#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

ExposureThreadFX3PixelCorrectorE2V::ExposureThreadFX3PixelCorrectorE2V(int sensorWidth,
                                                                       int sensorHeight, bool flag)
    : sensorWidth_(sensorWidth), sensorHeight_(sensorHeight), flag_(flag)
{}

bool ExposureThreadFX3PixelCorrectorE2V::NeedIgnorePixels(const IVexaCameraExposureDetails*, bool,
                                                          int& left, int& right, int& top,
                                                          int& bottom)
{
    // Overwrites all four outputs, so edge counts from an earlier exposure cannot linger in the
    // caller's variables.
    left = right = top = bottom = 0;
    return true;
}

bool ExposureThreadFX3PixelCorrectorE2V::NeedSetBinning(const IVexaCameraExposureDetails*, bool&,
                                                        uint16_t&)
{
    // The caller must initialise both references first, since nothing is assigned here.
    return true;
}

bool ExposureThreadFX3PixelCorrectorE2V::GetBinningFactor(const IVexaCameraExposureDetails* details,
                                                          int& xFactor, int& yFactor)
{
    // Unequal bins stay separate: a 2x3 request yields xFactor 2 and yFactor 3.
    xFactor = details->GetXBin();
    yFactor = details->GetYBin();
    return true;
}

double ExposureThreadFX3PixelCorrectorE2V::GetBinningDivisor(const IVexaCameraExposureDetails*)
{
    return 1.0;
}

void ExposureThreadFX3PixelCorrectorE2V::GetCorrectedPixelsToSend(
    const IVexaCameraExposureDetails* details, bool, int& x, int& width, int& y, int& height,
    int& rowWords)
{
    // Shares one source with the image size, so the two cannot drift apart; start 101, width 333
    // stay unaligned.
    GetCorrectedImageSizeIfForced(details, x, width, y, height);
    rowWords = 0;
}

void ExposureThreadFX3PixelCorrectorE2V::GetCorrectedPixelsToDownload(
    const IVexaCameraExposureDetails* details, bool, int& width, int& height, int& oddStart,
    int& paddedWidth)
{
    // Must match the window sent above, whether packed or not.
    width = details->GetXNum();
    height = details->GetYNum();
    oddStart = 0;
    paddedWidth = 0;
}

void ExposureThreadFX3PixelCorrectorE2V::GetCorrectedImageSizeIfForced(
    const IVexaCameraExposureDetails* details, int& x, int& width, int& y, int& height)
{
    // Sensor dimensions are not consulted, so the subframe's range must be settled beforehand.
    x = details->GetXStart();
    width = details->GetXNum();
    y = details->GetYStart();
    height = details->GetYNum();
}

}   // namespace VexaCore
