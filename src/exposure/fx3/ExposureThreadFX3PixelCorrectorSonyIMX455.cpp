/*
 * Works out the window, edges and download size for a read-out grouped by 16 columns and 2 rows,
 * straight from the requested coordinates. Binning factors, divisor and image size come from the
 * base class, whose PairedDownload also serves the 16-bit download here.
 */
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX455.h"

#include "exposure/fx3/ExposureThreadFX3Geometry.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

using namespace ExposureThreadFX3Geometry;

namespace {
constexpr int ColumnGroup = 16;
constexpr int RowGroup = 2;
}   // namespace

ExposureThreadFX3PixelCorrectorSonyIMX455::ExposureThreadFX3PixelCorrectorSonyIMX455(
    int sensorWidth, int sensorHeight, bool alignY, bool half)
    : ExposureThreadFX3PixelCorrectorSonyIMX428(sensorWidth, sensorHeight, alignY, half)
{}

bool ExposureThreadFX3PixelCorrectorSonyIMX455::NeedIgnorePixels(
    const IVexaCameraExposureDetails* details, bool, int& left, int& right, int& top, int& bottom)
{
    left = Lead(details->GetXStart(), ColumnGroup);
    right = Trail(details->GetXStart(), details->GetXNum(), ColumnGroup);
    // Rows are grouped whatever alignY says: 10 rows from row 5 lie in rows 4 to 15, so one is
    // dropped at each end.
    top = Lead(details->GetYStart(), RowGroup);
    bottom = Trail(details->GetYStart(), details->GetYNum(), RowGroup);
    return true;
}

void ExposureThreadFX3PixelCorrectorSonyIMX455::GetCorrectedPixelsToSend(
    const IVexaCameraExposureDetails* details, bool, int& x, int& width, int& y, int& height,
    int& rowWords)
{
    // The offset is added after aligning and is itself a multiple of ColumnGroup, so x stays on a
    // group boundary and NeedIgnorePixels can leave it out. A start of 20 gives 16 + 16 = 32 with
    // 4 columns to drop on the left.
    x = AlignDown(details->GetXStart(), ColumnGroup) + ColumnOffset;
    width = AlignedSpan(details->GetXStart(), details->GetXNum(), ColumnGroup);
    rowWords = PackedRowWords(width);
    y = AlignDown(details->GetYStart(), RowGroup);
    height = AlignedSpan(details->GetYStart(), details->GetYNum(), RowGroup);
}

void ExposureThreadFX3PixelCorrectorSonyIMX455::GetCorrectedPixelsToDownload(
    const IVexaCameraExposureDetails* details, bool, int& width, int& height, int& oddStart,
    int& paddedWidth)
{
    PairedDownload(details->GetXStart(), details->GetXNum(), details->GetYNum(), width, height,
                   oddStart, paddedWidth);
}

}   // namespace VexaCore
