#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

class IExposureThreadFX3PixelCorrector;
class IVexaCameraExposureDetails;

// The in-place transforms an FX3 download goes through: 12-bit unpacking with cropping and
// binning for packed transfers, the crop of a padded 16-bit row and the binning of a 16-bit
// transfer. Every pass works in the caller's buffer: unpacking runs backwards from the end
// (its output is larger than its input), cropping and binning forwards (their output is
// smaller), and no pass writes a value it has still to read. The geometry comes from the
// corrector; the caller sizes the buffer for the largest window it reads (the transforms
// trust the sizes they are given).
//
// Stateless; the corrector and details are borrowed for the call.
class VEXA_API ExposureThreadFX3PixelTransforms
{
public:
    // Unpacks the packed rows (window width of GetCorrectedPixelsToSend, rows of the image
    // size) from words 16-bit values, crops the edges NeedIgnorePixels gives for a 16-bit
    // transfer, then bins (BinPackedPixels). scale shifts each 12-bit value to full scale.
    static void UnpackAndCropPixels(IExposureThreadFX3PixelCorrector* corrector,
                                    const IVexaCameraExposureDetails* details, uint16_t* buffer,
                                    int words, bool scale);
    // Sums the software bins of an unpacked frame (divided by the corrector's divisor, which
    // averages a half-size camera's 2 x 2 bins).
    static void BinPackedPixels(IExposureThreadFX3PixelCorrector* corrector, uint16_t* buffer,
                                const IVexaCameraExposureDetails* details);
    // Averages the software bins of a 16-bit transfer: the sum divided by the divisor, rounded
    // half away from zero, limited to 65535.
    static void BinPixels(IExposureThreadFX3PixelCorrector* corrector, uint16_t* buffer,
                          const IVexaCameraExposureDetails* details);

    // The steps, for the thread and for tests.
    //
    // Unpacks the complete triples of words (from the start of the buffer) backwards into
    // pixels ending at index pixels - 1; a triple of three zero words gives no pixels, and
    // triples beyond what pixels holds are not read. Answers the index of the first pixel
    // written.
    static int Unpack(uint16_t* buffer, int words, int pixels, bool scale);
    // Keeps width values of each of rows rows of fromWidth values, starting at column offset,
    // packed to the buffer start.
    static void CropRows(uint16_t* buffer, int rows, int fromWidth, int width, int offset);
    // Bins a width x height frame by bx x by: each output is the sum of its block divided by
    // divisor, rounded half away from zero and limited to 65535. rowStride and blockStride
    // step between input rows and between blocks of rows.
    static void Bin(uint16_t* buffer, int width, int height, int bx, int by, int rowStride,
                    int blockStride, double divisor);

private:
    // The common 2 x 2 sum, limited to 65535.
    static void Bin2x2(uint16_t* buffer, int ow, int oh, int rowStride, int blockStride);
    static void BinWithCorrector(IExposureThreadFX3PixelCorrector* corrector, uint16_t* buffer,
                                 const IVexaCameraExposureDetails* details);
};

}   // namespace VexaCore
