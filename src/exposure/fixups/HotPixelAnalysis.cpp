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

// The largest value of each run of BlockPixels pixels, kept by the first pass so that the
// second one looks only at the runs that can hold a pixel above the threshold.
constexpr int64_t BlockPixels = 512;

// The plain form, also the tail of the fast one: the pixels from first to count. blockMax
// (when given) is raised for them.
void AddPlain(const unsigned short* pixels, int64_t first, int64_t count, Sums& sums,
              uint16_t* blockMax)
{
    for (int64_t i = first; i < count; ++i) {
        const uint64_t v = pixels[i];
        sums.values += v;
        sums.squares += v * v;
        if (blockMax != nullptr) {
            uint16_t& max = blockMax[i / BlockPixels];
            max = std::max(max, pixels[i]);
        }
    }
}

#if defined(__SSE2__)
// Eight pixels at a time, in one pass. Each value v is taken as the signed u = v - 32768, so
// that the signed multiply-add of SSE2 squares it: one lane of u*u + u'*u' is at most 2^31 and
// exact as an unsigned 32-bit value, widened to 64 bits at once. The signed sums of u stay in
// 32-bit lanes for a stretch of vectors and are widened at its end. The sums of v follow
// exactly: v = u + 2^15, v^2 = u^2 + 2^16 u + 2^30. The signed maximum of u is the maximum of v
// with its top bit flipped.
void AddFast(const unsigned short* pixels, int64_t count, Sums& sums, uint16_t* blockMax)
{
    constexpr int64_t Stretch = 8 * 16384;   // |lane| <= 16384 * 2 * 32768 = 2^30
    static_assert(Stretch % BlockPixels == 0 && BlockPixels % 8 == 0);
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
    __m128i squares = zero;   // two 64-bit lanes
    int64_t sumU = 0;
    const int64_t vectors = count / 8 * 8;
    for (int64_t start = 0; start < vectors; start += Stretch) {
        const int64_t end = std::min(vectors, start + Stretch);
        __m128i lanes = zero;   // four signed 32-bit lanes
        for (int64_t block = start; block < end; block += BlockPixels) {
            const int64_t blockEnd = std::min(end, block + BlockPixels);
            // Two sets of accumulators, so that consecutive vectors do not wait for each other.
            __m128i max[2] = {bias, bias};   // the smallest signed value
            __m128i squares2 = zero;
            int64_t i = block;
            const auto step = [&](int64_t at, __m128i& m, __m128i& sq) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at));
                const __m128i u = _mm_xor_si128(v, bias);
                m = _mm_max_epi16(m, u);
                lanes = _mm_add_epi32(lanes, _mm_madd_epi16(u, ones));
                const __m128i q = _mm_madd_epi16(u, u);
                sq = _mm_add_epi64(sq,
                                   _mm_add_epi64(_mm_and_si128(q, low32), _mm_srli_epi64(q, 32)));
            };
            for (; i + 16 <= blockEnd; i += 16) {
                step(i, max[0], squares);
                step(i + 8, max[1], squares2);
            }
            if (i < blockEnd)
                step(i, max[0], squares);
            squares = _mm_add_epi64(squares, squares2);
            if (blockMax != nullptr) {
                __m128i m = _mm_max_epi16(max[0], max[1]);
                m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
                m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
                m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
                blockMax[block / BlockPixels] =
                    static_cast<uint16_t>((_mm_cvtsi128_si32(m) & 0xFFFF) ^ 0x8000);
            }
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
    AddPlain(pixels, vectors, count, sums, blockMax);
}
#endif

// blockMax: null, or one value per started block, all 0.
Sums SumOf(const unsigned short* pixels, int64_t count, uint16_t* blockMax)
{
    Sums sums;
#if defined(__SSE2__)
    AddFast(pixels, count, sums, blockMax);
#else
    AddPlain(pixels, 0, count, sums, blockMax);
#endif
    return sums;
}

double ThresholdOf(const Sums& sums, int64_t count, int sensitivity)
{
    const uint64_t n = static_cast<uint64_t>(count);
    const uint64_t mean = sums.values / n;
    // sum (v - m)^2 = sum v^2 - 2 m sum v + n m^2: exact modulo 2^64, and the true value fits.
    const uint64_t deviations = sums.squares - 2 * mean * sums.values + n * mean * mean;
    const double deviation =
        std::sqrt(static_cast<double>(deviations) / static_cast<double>(count));
    return (static_cast<double>(sensitivity) + 1.0) * deviation + static_cast<double>(mean);
}

// A whole value lies above the threshold exactly when it lies above the threshold's floor.
// NoLimit when no value can (a threshold at or above 65535).
constexpr int NoLimit = -2;

int LimitOf(double threshold)
{
    if (!(threshold < 65535.0))
        return NoLimit;
    return threshold < 0.0 ? -1 : static_cast<int>(std::floor(threshold));
}

void ListPlain(const unsigned short* pixels, int64_t from, int64_t to, int limit,
               std::vector<int>& hot)
{
    for (int64_t i = from; i < to; ++i)
        if (pixels[i] > limit)
            hot.push_back(static_cast<int>(i));
}

void ListFast(const unsigned short* pixels, int64_t from, int64_t to, int limit,
              std::vector<int>& hot)
{
    int64_t i = from;
#if defined(__SSE2__)
    if (limit >= 0) {
        // 32 pixels per step; most steps find nothing above the limit and move on.
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i biasedLimit = _mm_set1_epi16(static_cast<short>(limit ^ 0x8000));
        const auto above = [&](int64_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at));
            return _mm_cmpgt_epi16(_mm_xor_si128(v, bias), biasedLimit);
        };
        for (; i + 32 <= to; i += 32) {
            const __m128i any = _mm_or_si128(_mm_or_si128(above(i), above(i + 8)),
                                             _mm_or_si128(above(i + 16), above(i + 24)));
            if (_mm_movemask_epi8(any) != 0)
                ListPlain(pixels, i, i + 32, limit, hot);
        }
    }
#endif
    ListPlain(pixels, i, to, limit, hot);
}

}   // namespace

double HotPixelAnalysis::Threshold(const unsigned short* pixels, int64_t count, int sensitivity)
{
    return ThresholdOf(SumOf(pixels, count, nullptr), count, sensitivity);
}

void HotPixelAnalysis::ListAbove(const unsigned short* pixels, int64_t count, double threshold,
                                 std::vector<int>& hot)
{
    const int limit = LimitOf(threshold);
    if (limit != NoLimit)
        ListFast(pixels, 0, count, limit, hot);
}

bool HotPixelAnalysis::Analyse(const unsigned short* pixels, int width, int height, int sensitivity,
                               std::vector<int>& hot, double* threshold)
{
    hot.clear();
    const int64_t count = static_cast<int64_t>(width) * height;
    if (pixels == nullptr || width <= 0 || height <= 0 || count <= 0)
        return false;
    std::vector<uint16_t> blockMax(static_cast<size_t>((count + BlockPixels - 1) / BlockPixels));
    const double found = ThresholdOf(SumOf(pixels, count, blockMax.data()), count, sensitivity);
    const int limit = LimitOf(found);
    for (size_t block = 0; limit != NoLimit && block < blockMax.size(); ++block) {
        if (blockMax[block] <= limit)
            continue;   // nothing in this run lies above the threshold
        const int64_t from = static_cast<int64_t>(block) * BlockPixels;
        ListFast(pixels, from, std::min(count, from + BlockPixels), limit, hot);
    }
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
