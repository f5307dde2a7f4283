/*
 * Turns a requested exposure window into what an FX3 transfer needs: the grouped window to send,
 * the edges to drop, the size that arrives and the host binning. Coordinates and bin factors go
 * through Scaled first, so half mode applies to them all alike. The answers depend only on the
 * details and the constructor's settings, but they must agree with each other, because
 * UnpackAndCropPixels combines them.
 */
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"

#include "exposure/fx3/ExposureThreadFX3Geometry.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

using namespace ExposureThreadFX3Geometry;

namespace {
constexpr int Group = 8;
}   // namespace

ExposureThreadFX3PixelCorrectorSonyIMX428::ExposureThreadFX3PixelCorrectorSonyIMX428(
    int sensorWidth, int sensorHeight, bool alignY, bool half)
    : sensorWidth_(sensorWidth), sensorHeight_(sensorHeight), alignY_(alignY), half_(half)
{}

bool ExposureThreadFX3PixelCorrectorSonyIMX428::NeedIgnorePixels(
    const IVexaCameraExposureDetails* details, bool packed, int& left, int& right, int& top,
    int& bottom)
{
    const int xs = Scaled(details->GetXStart());
    const int xn = Scaled(details->GetXNum());
    const int ys = Scaled(details->GetYStart());
    const int yn = Scaled(details->GetYNum());
    // A packed transfer keeps its edge columns; UnpackAndCropPixels asks again with packed false
    // to learn what to crop. It takes w + left + right as the row width, so that sum must equal
    // the width to send.
    left = packed ? 0 : Lead(xs, Group);
    right = packed ? 0 : Trail(xs, xn, Group);
    top = alignY_ ? Lead(ys, Group) : 0;
    bottom = alignY_ ? Trail(ys, yn, Group) : 0;
    return true;
}

bool ExposureThreadFX3PixelCorrectorSonyIMX428::NeedSetBinning(const IVexaCameraExposureDetails*,
                                                               bool& onSensor, uint16_t& factor)
{
    onSensor = false;
    factor = 1;
    return true;
}

bool ExposureThreadFX3PixelCorrectorSonyIMX428::GetBinningFactor(
    const IVexaCameraExposureDetails* details, int& xFactor, int& yFactor)
{
    // With half, a requested bin of 2 becomes 4 x 4 sensor pixels; the divisor of 4 then leaves
    // the sum of four averaged pixels.
    xFactor = Scaled(details->GetXBin());
    yFactor = Scaled(details->GetYBin());
    return true;
}

double
ExposureThreadFX3PixelCorrectorSonyIMX428::GetBinningDivisor(const IVexaCameraExposureDetails*)
{
    return half_ ? 4.0 : 1.0;
}

void ExposureThreadFX3PixelCorrectorSonyIMX428::GetCorrectedPixelsToSend(
    const IVexaCameraExposureDetails* details, bool, int& x, int& width, int& y, int& height,
    int& rowWords)
{
    const int xs = Scaled(details->GetXStart());
    const int xn = Scaled(details->GetXNum());
    const int ys = Scaled(details->GetYStart());
    const int yn = Scaled(details->GetYNum());
    x = AlignDown(xs, Group);
    width = AlignedSpan(xs, xn, Group);
    rowWords = PackedRowWords(width);
    y = alignY_ ? AlignDown(ys, Group) : ys;
    height = alignY_ ? AlignedSpan(ys, yn, Group) : yn;
}

void ExposureThreadFX3PixelCorrectorSonyIMX428::PairedDownload(int xs, int xn, int yn, int& width,
                                                               int& height, int& oddStart,
                                                               int& paddedWidth)
{
    oddStart = xs % 2 != 0 ? 1 : 0;
    paddedWidth = 0;
    width = xn;
    // Columns 3 to 7 (xs 3, xn 5) touch the pairs 2-3, 4-5 and 6-7, so 6 values arrive. Columns 3
    // to 6 touch the same pairs, so 4 also becomes 6, but paddedWidth stays 0.
    if (xn % 2 != 0) {
        width += 1;
        paddedWidth = 1;
    } else if (xs % 2 != 0) {
        width += 2;
    }
    height = yn;
}

void ExposureThreadFX3PixelCorrectorSonyIMX428::GetCorrectedPixelsToDownload(
    const IVexaCameraExposureDetails* details, bool packed, int& width, int& height, int& oddStart,
    int& paddedWidth)
{
    PairedDownload(Scaled(details->GetXStart()), Scaled(details->GetXNum()),
                   Scaled(details->GetYNum()), width, height, oddStart, paddedWidth);
    if (packed) {
        int x, w, y, h, rowWords;
        GetCorrectedPixelsToSend(details, true, x, w, y, h, rowWords);
        // Counted in 16-bit words of the whole grouped row; height stays the requested one, not h.
        width = rowWords;
    }
}

void ExposureThreadFX3PixelCorrectorSonyIMX428::GetCorrectedImageSizeIfForced(
    const IVexaCameraExposureDetails* details, int& x, int& width, int& y, int& height)
{
    // The size before software binning: BinWithCorrector divides it by the bin factors.
    x = Scaled(details->GetXStart());
    width = Scaled(details->GetXNum());
    y = Scaled(details->GetYStart());
    height = Scaled(details->GetYNum());
}

}   // namespace VexaCore
