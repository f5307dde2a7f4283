#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "VexaExport.h"
#include "exposure/fixups/ParallelLoop.h"

namespace VexaCore {

// Which neighbours a replacement value averages.
enum class HotPixelExclusion
{
    // All of them.
    None,
    // Those strictly below the threshold of the last analysis.
    BelowThreshold,
    // Those that are not in the excluded list (the dark frame's hot pixels).
    NotListed,
};

// Replaces each listed pixel of an image by the mean of its neighbours (integer division; a
// mean of 0, or no neighbour to average, leaves the pixel as it is).
//
// In two phases: every replacement value is taken from the image as it came, then every value
// is written. So a listed pixel next to another listed pixel always reads its neighbour
// uncorrected, and the image is the same whatever the number of workers. Both phases are spread
// over the workers of the corrector's own ParallelLoop once the list is long enough to pay for
// it (SerialBelow, chosen by measurement). Owns its loop and a reused buffer of values; used by
// one thread at a time (the exposure thread).
class VEXA_API HotPixelCorrector
{
public:
    // Lists shorter than this are corrected on the calling thread alone.
    static constexpr size_t SerialBelow = 16384;

    // workers as for ParallelLoop (0: the machine's processors).
    explicit HotPixelCorrector(int workers = 0);

    struct Rule
    {
        HotPixelExclusion exclusion = HotPixelExclusion::None;
        double threshold = 0.0;
        // Sorted; read for NotListed.
        const std::vector<int>* excluded = nullptr;
        // When given, a listed pixel's neighbours are taken from here (the dark frame's map)
        // where it has an entry; otherwise they are found by position.
        const std::map<int, std::vector<int>>* neighbours = nullptr;
    };

    // list: indices into the width x height image, ascending and unique; indices outside the
    // image are skipped.
    void Correct(unsigned short* pixels, int width, int height, const std::vector<int>& list,
                 const Rule& rule);

    int Workers() const { return loop_.Workers(); }

private:
    unsigned short Replacement(const unsigned short* pixels, int width, int height, int d,
                               const Rule& rule) const;

    std::vector<unsigned short> values_;
    ParallelLoop loop_;
};

}   // namespace VexaCore
