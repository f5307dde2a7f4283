#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VexaTest {

// Plain forms of the image fix-ups, written straight from their rules with no regard for
// speed, for the tests and benchmarks that check the fast forms bit for bit. They share no
// code with the library.

// The hot-pixel analysis: mean truncated, the squared deviations summed in 128 bits, and the
// pixels strictly above (sensitivity + 1) * deviation + mean, in index order.
struct ReferenceHotPixels
{
    int64_t mean = 0;
    unsigned __int128 deviations = 0;
    double threshold = 0.0;
    std::vector<int> hot;
};
ReferenceHotPixels ReferenceAnalyse(const std::vector<uint16_t>& pixels, int sensitivity);

// The neighbours of d by their position class, in table order; the degenerate images (one
// row, one column, one pixel) by their own rule.
std::vector<int> ReferenceNeighbours(int d, int width, int height);

// The correction with every replacement taken from the image as it came.
enum class ReferenceExclusion
{
    None,
    BelowThreshold,
    NotListed,
};
void ReferenceCorrect(std::vector<uint16_t>& pixels, int width, int height,
                      const std::vector<int>& list, ReferenceExclusion exclusion, double threshold,
                      const std::vector<int>& excluded);

// The column repair of already mapped image columns (sorted, unique), one range at a time,
// with colour = the colour repair (neighbours two apart).
void ReferenceRepairColumns(std::vector<uint16_t>& pixels, int width, int height,
                            const std::vector<int>& imageColumns, bool colour);

// CRC-16/CCITT-FALSE bit by bit.
uint16_t ReferenceCrc(const std::vector<uint8_t>& bytes);

// A 64-bit FNV-1a digest of the pixels.
uint64_t Digest(const uint16_t* pixels, size_t count);

// A seeded frame: a background near level with noise of +-spread, and hot pixels (values
// 40000 ... 65535) at about one in hotEvery pixels (0: none).
std::vector<uint16_t> NoisyFrame(int width, int height, uint32_t seed, int level = 1000,
                                 int spread = 20, int hotEvery = 10000);

}   // namespace VexaTest
