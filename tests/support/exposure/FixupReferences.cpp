/*
 * Computes the expected results of the image fix-ups by direct, slow arithmetic, and makes the
 * frames and digests to compare them with. A hot-pixel check runs from ReferenceAnalyse, whose hot
 * indices can be the list for ReferenceCorrect, which asks ReferenceNeighbours for the pixels to
 * average. Column repair is separate: it groups the columns into ranges and then fills each range
 * row by row. The functions share no state, and the two repairs change the caller's pixels in
 * place.
 */
#include "support/exposure/FixupReferences.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace VexaTest {

ReferenceHotPixels ReferenceAnalyse(const std::vector<uint16_t>& pixels, int sensitivity)
{
    ReferenceHotPixels result;
    // An empty image returns all zeros and no hot pixels; going on would divide by n = 0.
    if (pixels.empty())
        return result;
    unsigned __int128 sum = 0;
    for (uint16_t v : pixels)
        sum += v;
    const int64_t n = static_cast<int64_t>(pixels.size());
    result.mean = static_cast<int64_t>(sum / static_cast<unsigned __int128>(n));
    for (uint16_t v : pixels) {
        // The mean is already truncated, so deviations are taken from the integer. Pixels {1, 2}
        // give mean 1, deviations 0 + 1 = 1 and sigma 0.707; at sensitivity 0 the threshold is
        // 1.707 and only index 1 is hot.
        const __int128 d = static_cast<__int128>(v) - result.mean;
        result.deviations += static_cast<unsigned __int128>(d * d);
    }
    const double sigma = std::sqrt(static_cast<double>(result.deviations) / static_cast<double>(n));
    result.threshold = (sensitivity + 1.0) * sigma + static_cast<double>(result.mean);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (static_cast<double>(pixels[i]) > result.threshold)
            result.hot.push_back(static_cast<int>(i));
    return result;
}

std::vector<int> ReferenceNeighbours(int d, int w, int h)
{
    const int count = w * h;
    if (d < 0 || d >= count)
        return {};
    // With one row or one column the neighbours lie one index apart, and the corner cases below
    // would name pixels that don't exist. A single pixel gets an empty list.
    if (h == 1 || w == 1) {
        const int s = h == 1 ? 1 : w;
        std::vector<int> line;
        if (d - s >= 0)
            line.push_back(d - s);
        if (d + s < count)
            line.push_back(d + s);
        return line;
    }
    const int x = d % w;
    const int y = d / w;
    if (y == 0 && x == 0)
        return {d + 1, d + w, d + w + 1};
    if (y == 0 && x == w - 1)
        return {d - 1, d + w, d + w - 1};
    if (y == 0)
        return {d - 1, d + 1, d + w - 1, d + w, d + w + 1};
    if (y == h - 1 && x == 0)
        return {d + 1, d - w, d - w + 1};
    if (y == h - 1 && x == w - 1)
        return {d - 1, d - w - 1, d - w};
    if (y == h - 1)
        return {d - 1, d + 1, d - w - 1, d - w, d - w + 1};
    if (x == 0)
        return {d - w, d - w + 1, d + w, d + w + 1, d + 1};
    if (x == w - 1)
        return {d - w, d - w - 1, d + w, d + w - 1, d - 1};
    return {d - w - 1, d - w, d - w + 1, d + w - 1, d + w, d + w + 1, d - 1, d + 1};
}

void ReferenceCorrect(std::vector<uint16_t>& pixels, int width, int height,
                      const std::vector<int>& list, ReferenceExclusion exclusion, double threshold,
                      const std::vector<int>& excluded)
{
    // Neighbours are read from this copy, so a pixel corrected earlier in the list can't influence
    // a later one.
    const std::vector<uint16_t> before = pixels;
    for (int d : list) {
        long sum = 0;
        long n = 0;
        for (int e : ReferenceNeighbours(d, width, height)) {
            const uint16_t v = before[static_cast<size_t>(e)];
            // A neighbour equal to the threshold is left out too.
            if (exclusion == ReferenceExclusion::BelowThreshold && !(v < threshold))
                continue;
            if (exclusion == ReferenceExclusion::NotListed &&
                std::find(excluded.begin(), excluded.end(), e) != excluded.end())
                continue;
            sum += v;
            ++n;
        }
        const long mean = n == 0 ? 0 : sum / n;
        // A mean of 0 leaves the pixel as it was. That happens when no neighbour is left, and also
        // when the division truncates to 0, as with a sum of 7 over 8 neighbours.
        if (mean != 0)
            pixels[static_cast<size_t>(d)] = static_cast<uint16_t>(std::min(mean, 65535L));
    }
}

namespace {

struct Range
{
    int s;
    int e;
};

std::vector<Range> RangesOf(const std::vector<int>& columns, int step)
{
    std::vector<Range> ranges;
    for (int d : columns) {
        bool joined = false;
        // All ranges are searched, not just the last, because at step 2 the two parities
        // interleave: columns 3, 4, 5, 6 become the ranges 3..5 and 4..6.
        for (Range& r : ranges)
            if (r.e + step == d) {
                r.e = d;
                joined = true;
                break;
            }
        if (!joined)
            ranges.push_back({d, d});
    }
    return ranges;
}

bool Odd(int v)
{
    // In C++ -1 % 2 is -1; adding 2 before the second remainder makes negative odd columns count
    // as odd.
    return (v % 2 + 2) % 2 == 1;
}

}   // namespace

void ReferenceRepairColumns(std::vector<uint16_t>& pixels, int W, int H,
                            const std::vector<int>& imageColumns, bool colour)
{
    const int step = colour ? 2 : 1;
    for (const Range& r : RangesOf(imageColumns, step)) {
        const int s = r.s;
        const int e = r.e;
        if (e < 0 || s > W - 1)
            continue;
        // L is the number of columns in the range: for colour, 3..7 holds 3, 5 and 7, so 4 / 2 + 1
        // = 3.
        const int L = colour ? (e - s) / 2 + 1 : e - s + 1;
        for (int y = 0; y < H; ++y) {
            uint16_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(W);
            // For colour, s and e share a parity, so a range touches an edge once it reaches the
            // first or last column of that parity, which may be one short of the image's edge.
            const bool left = colour ? ((s <= 0 && !Odd(e)) || (s <= 1 && Odd(e))) : s <= 0;
            const bool right = colour ? ((e >= W - 1 && Odd(e) == Odd(W - 1)) ||
                                         (e >= W - 2 && Odd(e) == Odd(W - 2) && s < W - 1))
                                      : e >= W - 1;
            if (left) {
                if (e + step > W - 1)
                    continue;
                for (int x = colour ? (Odd(e) ? 1 : 0) : 0; x <= e; x += step)
                    row[x] = row[e + step];
            } else if (right) {
                // The source lies as many columns to the left as the range is long: with W = 10,
                // mono columns 8..9 copy column 6. If that falls outside the image, the column
                // next to the range is used.
                int from = s - step * L;
                if (from < 0)
                    from = s - step;
                if (from < 0)
                    continue;
                for (int x = s; x <= W - 1; x += step)
                    row[x] = row[from];
            } else {
                const int a = row[s - step];
                const int b = row[e + step];
                // The step truncates toward zero: a = 100, b = 110 and L = 2 give delta 3, hence
                // 103 and 106. Keep the multiplication by the reciprocal: in IEEE doubles 49 *
                // (1.0 / 49) is just under 1 and truncates to 0, where an integer division would
                // give 1.
                const int delta = static_cast<int>((b - a) * (1.0 / (L + 1)));
                for (int k = 0; k < L; ++k)
                    row[s + step * k] = static_cast<uint16_t>(a + delta * (k + 1));
            }
        }
    }
}

uint16_t ReferenceCrc(const std::vector<uint8_t>& bytes)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit) {
            // The outgoing top bit has to be compared with the message bit before the shift
            // discards it.
            const bool top = ((crc >> 15) & 1) != ((byte >> bit) & 1);
            crc = static_cast<uint16_t>(crc << 1);
            if (top)
                crc ^= 0x1021;
        }
    return crc;
}

uint64_t Digest(const uint16_t* pixels, size_t count)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < count; ++i) {
        // The low byte goes in first by arithmetic, so the digest doesn't depend on the machine's
        // byte order.
        h = (h ^ (pixels[i] & 0xFF)) * 0x100000001B3ull;
        h = (h ^ (pixels[i] >> 8)) * 0x100000001B3ull;
    }
    return h;
}

std::vector<uint16_t> NoisyFrame(int width, int height, uint32_t seed, int level, int spread,
                                 int hotEvery)
{
    // A seed repeats its frame within one standard library; the distributions' algorithms aren't
    // fixed by the standard, so another library may give other pixels.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-spread, spread);
    std::uniform_int_distribution<int> hot(40000, 65535);
    std::uniform_int_distribution<int> pick(0, hotEvery > 0 ? hotEvery - 1 : 0);
    std::vector<uint16_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint16_t& v : frame) {
        v = static_cast<uint16_t>(std::clamp(level + noise(random), 0, 65535));
        if (hotEvery > 0 && pick(random) == 0)
            v = static_cast<uint16_t>(hot(random));
    }
    return frame;
}

}   // namespace VexaTest
