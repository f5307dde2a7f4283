/*
 * Maps a requested window onto a read-out whose image area begins at a fixed column and row
 * offset. The offsets enter only the window sent and the edge calculation; the download and image
 * sizes stay in the caller's coordinates. Columns are grouped while rows are taken exactly, and
 * all binning is left to the host.
 */
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorVexaPelda.h"

#include "exposure/fx3/ExposureThreadFX3Geometry.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

using namespace ExposureThreadFX3Geometry;

namespace {
constexpr int Group = 8;
}   // namespace

ExposureThreadFX3PixelCorrectorVexaPelda::ExposureThreadFX3PixelCorrectorVexaPelda(bool isDFC3)
    : isDFC3_(isDFC3)
{}

bool ExposureThreadFX3PixelCorrectorVexaPelda::NeedIgnorePixels(
    const IVexaCameraExposureDetails* details, bool packed, int& left, int& right, int& top,
    int& bottom)
{
    // Must be the same shifted start as in GetCorrectedPixelsToSend, or the dropped edges would
    // not match the window sent.
    const int a = details->GetXStart() + ColumnOffset;
    left = packed ? 0 : Lead(a, Group);
    right = packed ? 0 : Trail(a, details->GetXNum(), Group);
    top = 0;
    bottom = 0;
    return true;
}

bool ExposureThreadFX3PixelCorrectorVexaPelda::NeedSetBinning(const IVexaCameraExposureDetails*,
                                                              bool&, uint16_t&)
{
    // Both outputs are left untouched, so a caller must not read them after this answer.
    return false;
}

bool ExposureThreadFX3PixelCorrectorVexaPelda::GetBinningFactor(
    const IVexaCameraExposureDetails* details, int& xFactor, int& yFactor)
{
    xFactor = details->GetXBin();
    yFactor = details->GetYBin();
    return true;
}

double
ExposureThreadFX3PixelCorrectorVexaPelda::GetBinningDivisor(const IVexaCameraExposureDetails*)
{
    // Bins are sums, not averages: four pixels of 20000 add up to 80000 and are limited to 65535
    // by the binning pass.
    return 1.0;
}

void ExposureThreadFX3PixelCorrectorVexaPelda::GetCorrectedPixelsToSend(
    const IVexaCameraExposureDetails* details, bool, int& x, int& width, int& y, int& height,
    int& rowWords)
{
    const int a = details->GetXStart() + ColumnOffset;
    x = AlignDown(a, Group);
    width = AlignedSpan(a, details->GetXNum(), Group);
    y = details->GetYStart() + RowOffset;
    height = details->GetYNum();
    rowWords = PackedRowWords(width);
}

void ExposureThreadFX3PixelCorrectorVexaPelda::GetCorrectedPixelsToDownload(
    const IVexaCameraExposureDetails* details, bool packed, int& width, int& height, int&, int&)
{
    // The exact width, with no padding to pairs. The two unnamed outputs are not written, so the
    // caller has to set them beforehand.
    width = details->GetXNum();
    height = details->GetYNum();
    if (packed) {
        int x, w, y, h, rowWords;
        GetCorrectedPixelsToSend(details, true, x, w, y, h, rowWords);
        // A packed row carries the whole grouped window, so its length in words replaces the pixel
        // count.
        width = rowWords;
    }
}

void ExposureThreadFX3PixelCorrectorVexaPelda::GetCorrectedImageSizeIfForced(
    const IVexaCameraExposureDetails* details, int& x, int& width, int& y, int& height)
{
    x = details->GetXStart();
    width = details->GetXNum();
    y = details->GetYStart();
    height = details->GetYNum();
}

}   // namespace VexaCore
