/*
 * Corrects the listed pixels in two passes that share values_, one slot per list entry. The first
 * pass has Replacement gather a pixel's neighbours from the rule's map or by position, drop those
 * the rule excludes and average the rest. The second pass writes the slots back. A slot of 0 means
 * "leave the pixel alone" in both passes, and because list entries are unique no two workers touch
 * the same slot or pixel.
 */
#include "exposure/fixups/HotPixelCorrector.h"

#include <algorithm>
#include <cstdint>

#include "exposure/fixups/HotPixelAnalysis.h"

namespace VexaCore {

HotPixelCorrector::HotPixelCorrector(int workers) : loop_(workers)
{}

// Neighbours 100, 101 and 103 sum to 304 and give 304 / 3 = 101. Under BelowThreshold with a
// threshold of 103 the last one drops out, giving 201 / 2 = 100.
unsigned short HotPixelCorrector::Replacement(const unsigned short* pixels, int width, int height,
                                              int d, const Rule& rule) const
{
    int found[HotPixelAnalysis::MaxNeighbours];
    const int* around = found;
    int n = 0;
    if (rule.neighbours != nullptr) {
        const auto entry = rule.neighbours->find(d);
        // An entry that exists but is empty counts as "no neighbours" and yields 0; only a missing
        // entry falls back to position.
        if (entry != rule.neighbours->end()) {
            around = entry->second.data();
            n = static_cast<int>(entry->second.size());
        } else {
            n = HotPixelAnalysis::Neighbours(d, width, height, found);
        }
    } else {
        n = HotPixelAnalysis::Neighbours(d, width, height, found);
    }

    const int64_t count = static_cast<int64_t>(width) * height;
    uint32_t sum = 0;
    uint32_t taken = 0;
    for (int k = 0; k < n; ++k) {
        const int index = around[k];
        if (index < 0 || index >= count)
            continue;
        const unsigned short value = pixels[index];
        switch (rule.exclusion) {
            case HotPixelExclusion::None:
                break;
            case HotPixelExclusion::BelowThreshold:
                if (!(value < rule.threshold))
                    continue;
                break;
            case HotPixelExclusion::NotListed:
                if (rule.excluded != nullptr &&
                    std::binary_search(rule.excluded->begin(), rule.excluded->end(), index))
                    continue;
                break;
        }
        sum += value;
        ++taken;
    }
    // At most eight values of at most 0xFFFF: the mean is at most 0xFFFF.
    return taken == 0 ? 0 : static_cast<unsigned short>(sum / taken);
}

void HotPixelCorrector::Correct(unsigned short* pixels, int width, int height,
                                const std::vector<int>& list, const Rule& rule)
{
    const int64_t count = static_cast<int64_t>(width) * height;
    if (pixels == nullptr || width <= 0 || height <= 0 || list.empty())
        return;
    // Slots kept from an earlier call need no clearing, since the first pass assigns every one.
    values_.resize(list.size());
    loop_.Run(list.size(), SerialBelow, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const int d = list[i];
            // An index outside the image gets 0, which also keeps the second pass from writing
            // there.
            values_[i] = d < 0 || d >= count ? 0 : Replacement(pixels, width, height, d, rule);
        }
    });
    // Every value is known: now the writes, each to its own pixel.
    loop_.Run(list.size(), SerialBelow, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (values_[i] != 0)
                pixels[list[i]] = values_[i];
    });
}

}   // namespace VexaCore
