#include "exposure/fixups/HotPixelAnalysis.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VexaCore {

namespace {

struct Sums
{
    uint64_t values = 0;
    uint64_t squares = 0;
};

// The plain form, also the tail of the fast one.
void AddPlain(const unsigned short* pixels, int64_t count, Sums& sums)
{
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t v = pixels[i];
        sums.values += v;
        sums.squares += v * v;
    }
}

#if defined(__SSE2__)
// Eight pixels at a time, in one pass. Each value v is taken as the signed u = v - 32768, so
// that the signed multiply-add of SSE2 squares it: one lane of u*u + u'*u' is at most 2^31 and
// exact as an unsigned 32-bit value, widened to 64 bits at once. The signed sums of u stay in
// 32-bit lanes for a block of vectors and are widened at its end. The sums of v follow
// exactly: v = u + 2^15, v^2 = u^2 + 2^16 u + 2^30.
void AddFast(const unsigned short* pixels, int64_t count, Sums& sums)
{
    constexpr int64_t Block = 8 * 16384;   // |lane| <= 16384 * 2 * 32768 = 2^30
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    __m128i squares = zero;   // two 64-bit lanes
    int64_t sumU = 0;
    const int64_t vectors = count / 8 * 8;
    for (int64_t start = 0; start < vectors; start += Block) {
        const int64_t end = std::min(vectors, start + Block);
        __m128i lanes = zero;   // four signed 32-bit lanes
        for (int64_t i = start; i < end; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
            const __m128i u = _mm_xor_si128(v, bias);
            lanes = _mm_add_epi32(lanes, _mm_madd_epi16(u, ones));
            const __m128i q = _mm_madd_epi16(u, u);
            squares = _mm_add_epi64(
                squares, _mm_add_epi64(_mm_unpacklo_epi32(q, zero), _mm_unpackhi_epi32(q, zero)));
        }
        alignas(16) int32_t part[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
        sumU += static_cast<int64_t>(part[0]) + part[1] + part[2] + part[3];
    }
    alignas(16) uint64_t square[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(square), squares);
    const uint64_t n = static_cast<uint64_t>(vectors);
    const uint64_t u = static_cast<uint64_t>(sumU);   // modulo 2^64 from here on
    sums.values += u + (n << 15);
    sums.squares += square[0] + square[1] + (u << 16) + (n << 30);
    AddPlain(pixels + vectors, count - vectors, sums);
}
#endif

Sums SumOf(const unsigned short* pixels, int64_t count)
{
    Sums sums;
#if defined(__SSE2__)
    AddFast(pixels, count, sums);
#else
    AddPlain(pixels, count, sums);
#endif
    return sums;
}

void ListPlain(const unsigned short* pixels, int64_t from, int64_t to, int limit,
               std::vector<int>& hot)
{
    for (int64_t i = from; i < to; ++i)
        if (pixels[i] > limit)
            hot.push_back(static_cast<int>(i));
}

}   // namespace

double HotPixelAnalysis::Threshold(const unsigned short* pixels, int64_t count, int sensitivity)
{
    const Sums sums = SumOf(pixels, count);
    const uint64_t n = static_cast<uint64_t>(count);
    const uint64_t mean = sums.values / n;
    // sum (v - m)^2 = sum v^2 - 2 m sum v + n m^2: exact modulo 2^64, and the true value fits.
    const uint64_t deviations = sums.squares - 2 * mean * sums.values + n * mean * mean;
    const double deviation =
        std::sqrt(static_cast<double>(deviations) / static_cast<double>(count));
    return (static_cast<double>(sensitivity) + 1.0) * deviation + static_cast<double>(mean);
}

void HotPixelAnalysis::ListAbove(const unsigned short* pixels, int64_t count, double threshold,
                                 std::vector<int>& hot)
{
    // A whole value is above the threshold exactly when it is above the threshold's floor.
    if (!(threshold < 65535.0))
        return;
    const int limit = threshold < 0.0 ? -1 : static_cast<int>(std::floor(threshold));
    if (limit < 0) {
        ListPlain(pixels, 0, count, limit, hot);
        return;
    }
    int64_t i = 0;
#if defined(__SSE2__)
    // 32 pixels per step; most steps find nothing above the limit and move on.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i biasedLimit = _mm_set1_epi16(static_cast<short>(limit ^ 0x8000));
    const auto above = [&](int64_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at));
        return _mm_cmpgt_epi16(_mm_xor_si128(v, bias), biasedLimit);
    };
    for (; i + 32 <= count; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(above(i), above(i + 8)),
                                         _mm_or_si128(above(i + 16), above(i + 24)));
        if (_mm_movemask_epi8(any) != 0)
            ListPlain(pixels, i, i + 32, limit, hot);
    }
#endif
    ListPlain(pixels, i, count, limit, hot);
}

bool HotPixelAnalysis::Analyse(const unsigned short* pixels, int width, int height, int sensitivity,
                               std::vector<int>& hot, double* threshold)
{
    hot.clear();
    const int64_t count = static_cast<int64_t>(width) * height;
    if (pixels == nullptr || width <= 0 || height <= 0 || count <= 0)
        return false;
    const double found = Threshold(pixels, count, sensitivity);
    ListAbove(pixels, count, found, hot);
    if (threshold != nullptr)
        *threshold = found;
    return true;
}

bool HotPixelAnalysis::Analyse(const unsigned short* pixels, int width, int height, int sensitivity,
                               std::vector<int>& hot, double* threshold,
                               std::map<int, std::vector<int>>& neighbours)
{
    if (!Analyse(pixels, width, height, sensitivity, hot, threshold))
        return false;
    int around[MaxNeighbours];
    for (int d : hot) {
        const int n = Neighbours(d, width, height, around);
        neighbours[d].assign(around, around + n);
    }
    return true;
}

int HotPixelAnalysis::Neighbours(int d, int width, int height, int out[MaxNeighbours])
{
    const int64_t count = static_cast<int64_t>(width) * height;
    if (width <= 0 || height <= 0 || d < 0 || d >= count)
        return 0;
    int n = 0;
    const auto take = [&](std::initializer_list<int> indices) {
        for (int index : indices)
            out[n++] = index;
        return n;
    };
    const int w = width;
    if (width == 1 || height == 1) {
        // One row or one column: the pixels beside it along the line.
        const int step = height == 1 ? 1 : w;
        if (d - step >= 0)
            take({d - step});
        if (d + step < count)
            take({d + step});
        return n;
    }
    const int x = d % w;
    const bool firstColumn = x == 0;
    const bool lastColumn = x == w - 1;
    if (d < w) {
        if (firstColumn)
            return take({d + 1, d + w, d + w + 1});
        if (lastColumn)
            return take({d - 1, d + w, d + w - 1});
        return take({d - 1, d + 1, d + w - 1, d + w, d + w + 1});
    }
    if (d >= count - w) {
        if (firstColumn)
            return take({d + 1, d - w, d - w + 1});
        if (lastColumn)
            return take({d - 1, d - w - 1, d - w});
        return take({d - 1, d + 1, d - w - 1, d - w, d - w + 1});
    }
    if (firstColumn)
        return take({d - w, d - w + 1, d + w, d + w + 1, d + 1});
    if (lastColumn)
        return take({d - w, d - w - 1, d + w, d + w - 1, d - 1});
    return take({d - w - 1, d - w, d - w + 1, d + w - 1, d + w, d + w + 1, d - 1, d + 1});
}

}   // namespace VexaCore
