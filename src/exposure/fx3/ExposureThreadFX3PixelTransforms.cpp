#include "exposure/fx3/ExposureThreadFX3PixelTransforms.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

namespace {
constexpr uint32_t MaxValue = 65535;

inline uint16_t Scaled(uint32_t v, double divisor)
{
    if (divisor == 1.0)
        return static_cast<uint16_t>(v > MaxValue ? MaxValue : v);
    // Dividing before limiting keeps a saturated block saturated: limiting the sum first
    // would turn four full-scale pixels into a quarter of full scale.
    const double q = std::floor(static_cast<double>(v) / divisor + 0.5);
    return static_cast<uint16_t>(q > MaxValue ? MaxValue : q);
}
}   // namespace

namespace {

// One output row of 2 x 2 sums; out may be the start of top (the first row of a frame), since
// each output lies at or before the first input it is made from.
inline void SumRow2x2(uint16_t* out, const uint16_t* top, const uint16_t* bottom, int ow)
{
    for (int ox = 0; ox < ow; ++ox) {
        const uint32_t sum = static_cast<uint32_t>(top[2 * ox]) + top[2 * ox + 1] + bottom[2 * ox] +
            bottom[2 * ox + 1];
        out[ox] = static_cast<uint16_t>(sum > MaxValue ? MaxValue : sum);
    }
}

// From the second output row on, the row written lies wholly before its input rows, so the
// compiler may treat them as apart and vectorise.
inline void SumRow2x2Apart(uint16_t* __restrict out, const uint16_t* __restrict top,
                           const uint16_t* __restrict bottom, int ow)
{
    for (int ox = 0; ox < ow; ++ox) {
        const uint32_t sum = static_cast<uint32_t>(top[2 * ox]) + top[2 * ox + 1] + bottom[2 * ox] +
            bottom[2 * ox + 1];
        out[ox] = static_cast<uint16_t>(sum > MaxValue ? MaxValue : sum);
    }
}

}   // namespace

void ExposureThreadFX3PixelTransforms::Bin2x2(uint16_t* buffer, int ow, int oh, int rowStride,
                                              int blockStride)
{
    for (int oy = 0; oy < oh; ++oy) {
        uint16_t* out = buffer + static_cast<size_t>(oy) * ow;
        const uint16_t* top = buffer + static_cast<size_t>(oy) * blockStride;
        const uint16_t* bottom = top + rowStride;
        if (out + ow <= top)
            SumRow2x2Apart(out, top, bottom, ow);
        else
            SumRow2x2(out, top, bottom, ow);
    }
}

int ExposureThreadFX3PixelTransforms::Unpack(uint16_t* buffer, int words, int pixels, bool scale)
{
    const int shift = scale ? 4 : 0;
    int out = pixels;
    int triples = words / 3;
    // Never more triples than the output holds: reading fewer keeps every write behind the
    // input still to be read (4 pixels out for 3 words in, from the end).
    if (triples > pixels / 4)
        triples = pixels / 4;
    for (int t = triples - 1; t >= 0 && out >= 4; --t) {
        const uint16_t* in = buffer + 3 * t;
        const uint32_t w0 = in[0], w1 = in[1], w2 = in[2];
        if ((w0 | w1 | w2) == 0)
            continue;
        out -= 4;
        buffer[out + 0] = static_cast<uint16_t>((w0 & 0xFFF) << shift);
        buffer[out + 1] = static_cast<uint16_t>(((w0 >> 12) | ((w1 & 0xFF) << 4)) << shift);
        buffer[out + 2] = static_cast<uint16_t>(((w1 >> 8) | ((w2 & 0xF) << 8)) << shift);
        buffer[out + 3] = static_cast<uint16_t>((w2 >> 4) << shift);
    }
    return out;
}

void ExposureThreadFX3PixelTransforms::CropRows(uint16_t* buffer, int rows, int fromWidth,
                                                int width, int offset)
{
    if (offset == 0 && width == fromWidth)
        return;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* from = buffer + static_cast<size_t>(r) * fromWidth + offset;
        uint16_t* to = buffer + static_cast<size_t>(r) * width;
        if (to != from)
            std::memmove(to, from, static_cast<size_t>(width) * sizeof(uint16_t));
    }
}

void ExposureThreadFX3PixelTransforms::Bin(uint16_t* buffer, int width, int height, int bx, int by,
                                           int rowStride, int blockStride, double divisor)
{
    if (bx < 1 || by < 1)
        return;
    const int ow = width / bx;
    const int oh = height / by;
    if (bx == 2 && by == 2 && divisor == 1.0) {
        Bin2x2(buffer, ow, oh, rowStride, blockStride);
        return;
    }
    std::vector<uint32_t> sums(static_cast<size_t>(ow));
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const uint16_t* block = buffer + static_cast<size_t>(oy) * blockStride;
        for (int j = 0; j < by; ++j) {
            const uint16_t* row = block + static_cast<size_t>(j) * rowStride;
            if (bx == 2) {
                for (int ox = 0; ox < ow; ++ox)
                    sums[ox] += static_cast<uint32_t>(row[2 * ox]) + row[2 * ox + 1];
            } else {
                for (int ox = 0; ox < ow; ++ox) {
                    uint32_t s = 0;
                    for (int i = 0; i < bx; ++i)
                        s += row[ox * bx + i];
                    sums[ox] += s;
                }
            }
        }
        // The output row lies before the first input row of the next block, so writing it
        // after its whole block has been read overwrites nothing still to be read.
        uint16_t* out = buffer + static_cast<size_t>(oy) * ow;
        for (int ox = 0; ox < ow; ++ox)
            out[ox] = Scaled(sums[ox], divisor);
    }
}

void ExposureThreadFX3PixelTransforms::BinWithCorrector(IExposureThreadFX3PixelCorrector* corrector,
                                                        uint16_t* buffer,
                                                        const IVexaCameraExposureDetails* details)
{
    int bx = 1, by = 1;
    corrector->GetBinningFactor(details, bx, by);
    if (bx <= 1 && by <= 1)
        return;
    int x, w, y, h;
    corrector->GetCorrectedImageSizeIfForced(details, x, w, y, h);
    // With on-sensor binning the sensor has already halved the frame in each direction.
    if (corrector->NeedSetBinning(details)) {
        w /= 2;
        h /= 2;
    }
    Bin(buffer, w, h, bx, by, w, w * by, corrector->GetBinningDivisor(details));
}

void ExposureThreadFX3PixelTransforms::BinPackedPixels(IExposureThreadFX3PixelCorrector* corrector,
                                                       uint16_t* buffer,
                                                       const IVexaCameraExposureDetails* details)
{
    BinWithCorrector(corrector, buffer, details);
}

void ExposureThreadFX3PixelTransforms::BinPixels(IExposureThreadFX3PixelCorrector* corrector,
                                                 uint16_t* buffer,
                                                 const IVexaCameraExposureDetails* details)
{
    BinWithCorrector(corrector, buffer, details);
}

void ExposureThreadFX3PixelTransforms::UnpackAndCropPixels(
    IExposureThreadFX3PixelCorrector* corrector, const IVexaCameraExposureDetails* details,
    uint16_t* buffer, int words, bool scale)
{
    int sx, sw, sy, sh, rowWords;
    corrector->GetCorrectedPixelsToSend(details, true, sx, sw, sy, sh, rowWords);
    int x, w, y, rows;
    corrector->GetCorrectedImageSizeIfForced(details, x, w, y, rows);
    Unpack(buffer, words, rows * sw, scale);
    int left = 0, right = 0, top = 0, bottom = 0;
    corrector->NeedIgnorePixels(details, false, left, right, top, bottom);
    if (left != 0 || right != 0)
        CropRows(buffer, rows, w + left + right, w, left);
    BinPackedPixels(corrector, buffer, details);
}

}   // namespace VexaCore
