/*
 * Checks the two halves of hot pixel handling: the analysis, which derives a threshold from an
 * image and lists the pixels above it, and the corrector, which replaces listed pixels by the mean
 * of their neighbours. The small images have results worked out by hand, and the large or noisy
 * ones are compared with plain reference versions. Several tests chain the halves, passing the
 * list found by Analyse to Correct. Others fix the order of the neighbours, the rules that leave
 * some of them out, and a result that does not depend on the number of workers.
 */
#include "exposure/fixups/HotPixelAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "exposure/fixups/HotPixelCorrector.h"
#include "support/exposure/FixupReferences.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

std::vector<uint16_t> ThreeByThree()
{
    return {100, 100, 100, 100, 60000, 100, 100, 100, 100};
}

// The threshold starts at -1 because a refused analysis does not write it, so a value that was
// never set can be told from a real one.
struct Found
{
    std::vector<int> hot;
    double threshold = -1.0;
    bool analysed = false;
};

Found Analyse(const std::vector<uint16_t>& pixels, int width, int height, int sensitivity)
{
    Found found;
    found.analysed = HotPixelAnalysis::Analyse(pixels.data(), width, height, sensitivity, found.hot,
                                               &found.threshold);
    return found;
}

// Neighbours writes into a buffer sized by MaxNeighbours and returns how many entries it filled;
// only those are copied out, in their original order.
std::vector<int> NeighboursOf(int d, int width, int height)
{
    int out[HotPixelAnalysis::MaxNeighbours];
    const int n = HotPixelAnalysis::Neighbours(d, width, height, out);
    return std::vector<int>(out, out + n);
}

}   // namespace

TEST(HotPixelAnalysis, ACentreOf60000AmongHundredsIsListedAndTakesItsNeighboursMean)
{
    const std::vector<uint16_t> image = ThreeByThree();
    const Found found = Analyse(image, 3, 3, 1);
    ASSERT_TRUE(found.analysed);
    // mean 60800 / 9 = 6755 (truncated); D = 8 * 6655^2 + 53245^2 = 3189342225.
    EXPECT_NEAR(found.threshold, 44404.5077435726, 1e-6);
    // At sensitivity 1 the threshold works out as 6755 + 2 * sqrt(3189342225 / 9), about 44404.5.
    // Only the centre, index 4, lies above it.
    EXPECT_EQ(found.hot, std::vector<int>{4});

    std::vector<uint16_t> corrected = image;
    HotPixelCorrector corrector(1);
    corrector.Correct(corrected.data(), 3, 3, found.hot, {});
    EXPECT_EQ(corrected, std::vector<uint16_t>(9, 100));
}

TEST(HotPixelAnalysis, AUniformImageListsNothing)
{
    for (uint16_t value : {uint16_t{0}, uint16_t{1000}, uint16_t{65535}}) {
        SCOPED_TRACE(value);
        const Found found = Analyse(std::vector<uint16_t>(64 * 33, value), 64, 33, 0);
        EXPECT_TRUE(found.analysed);
        EXPECT_TRUE(found.hot.empty());
        // Without spread the threshold equals the pixel value itself. The empty list therefore
        // also fixes that a pixel has to be strictly above the threshold to be listed.
        EXPECT_EQ(found.threshold, static_cast<double>(value));
    }
}

TEST(HotPixelAnalysis, TheDeviationOfAFullRangeImageIsExactWhereADoubleSumWouldRound)
{
    // 2^24 pixels alternating 0 and 65535: the sum of squares is about 3.6e16, beyond 2^53.
    const int side = 4096;
    std::vector<uint16_t> image(static_cast<size_t>(side) * side);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (i & 1) != 0 ? 65535 : 0;
    const ReferenceHotPixels reference = ReferenceAnalyse(image, 1);
    // Half the pixels are 0 and half 65535, so the mean is 32767.5, truncated to 32767 before the
    // deviations are taken from it.
    EXPECT_EQ(reference.mean, 32767);
    const Found found = Analyse(image, side, side, 1);
    EXPECT_EQ(found.threshold, reference.threshold);
    EXPECT_EQ(found.hot.size(), reference.hot.size());
}

// The pixel count decides the tail: 7 x 1 never fills a step of 8, 999 x 1001 = 999999 leaves 31
// pixels after the steps of 32, and 640 x 480 = 307200 leaves none.
TEST(HotPixelAnalysis, TheFastFormGivesThePlainFormsListAndThresholdBitForBit)
{
    struct Row
    {
        int width;
        int height;
        int sensitivity;
        int level;
        int spread;
        int hotEvery;
    };
    // Odd widths and sizes that leave every possible tail of the 8- and 32-pixel steps.
    const std::vector<Row> rows = {
        {1, 1, 1, 1000, 20, 0},        {7, 1, 0, 1000, 20, 3},
        {31, 3, 1, 1000, 20, 50},      {33, 17, 2, 500, 300, 100},
        {257, 129, 1, 1000, 20, 999},  {1001, 77, 0, 30000, 30000, 0},
        {640, 480, 3, 1000, 20, 5000}, {999, 1001, -1, 100, 10, 300},
        {64, 64, 1, 65000, 600, 7},
    };
    // Each row draws its image from its own seed, counted up from 1, so the images differ from row
    // to row but are the same on each run.
    uint32_t seed = 1;
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.width) + "x" + std::to_string(row.height) +
            " S=" + std::to_string(row.sensitivity);
        SCOPED_TRACE(name);
        const std::vector<uint16_t> image =
            NoisyFrame(row.width, row.height, seed++, row.level, row.spread, row.hotEvery);
        const ReferenceHotPixels reference = ReferenceAnalyse(image, row.sensitivity);
        const Found found = Analyse(image, row.width, row.height, row.sensitivity);
        // Plain equality on doubles is meant here: a sum or a rounding done in a different way may
        // change the last bit and has to fail. The lists must agree in order as well.
        EXPECT_EQ(found.threshold, reference.threshold);
        EXPECT_EQ(found.hot, reference.hot);
    }
}

TEST(HotPixelAnalysis, AnImageWithoutPixelsIsNotAnalysed)
{
    // The outputs start with values in them to show what a refusal does: the list is emptied, but
    // the threshold keeps its 7.0. A caller must look at the return value before using the
    // threshold.
    std::vector<int> hot = {1, 2};
    double threshold = 7.0;
    const uint16_t one = 5;
    EXPECT_FALSE(HotPixelAnalysis::Analyse(&one, 0, 1, 1, hot, &threshold));
    EXPECT_FALSE(HotPixelAnalysis::Analyse(&one, 1, 0, 1, hot, &threshold));
    EXPECT_FALSE(HotPixelAnalysis::Analyse(&one, -3, 2, 1, hot, &threshold));
    EXPECT_FALSE(HotPixelAnalysis::Analyse(nullptr, 3, 3, 1, hot, &threshold));
    EXPECT_TRUE(hot.empty());
    EXPECT_EQ(threshold, 7.0);
}

TEST(HotPixelAnalysis, EachPositionClassHasItsTableNeighbours)
{
    struct Row
    {
        const char* name;
        int d;
        // The order counts, as the vectors are compared element by element. For pixel 5 it is the
        // row above (0, 1, 2), the row below (8, 9, 10), then left and right (4, 6).
        std::vector<int> neighbours;
    };
    // 4 x 4: row y holds 4y ... 4y + 3.
    const std::vector<Row> rows = {
        {"first pixel", 0, {1, 4, 5}},
        {"first row, last column", 3, {2, 7, 6}},
        {"first row, other", 1, {0, 2, 4, 5, 6}},
        {"middle row, first column", 4, {0, 1, 8, 9, 5}},
        {"middle row, last column", 7, {3, 2, 11, 10, 6}},
        {"middle row, other", 5, {0, 1, 2, 8, 9, 10, 4, 6}},
        {"last row, first column", 12, {13, 8, 9}},
        {"last row, last pixel", 15, {14, 10, 11}},
        {"last row, other", 13, {12, 14, 8, 9, 10}},
    };
    HotPixelCorrector corrector(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NeighboursOf(row.d, 4, 4), row.neighbours);
        // Distinct values, so that a wrong neighbour shows in the mean.
        std::vector<uint16_t> image(16);
        // Squares rather than a straight ramp, on which opposite neighbours would cancel out: 4
        // and 6 would have the same mean as 1 and 9. The largest value, 1000 + 37 * 225 = 9325,
        // stays well below the 60000 of the hot pixel.
        for (int i = 0; i < 16; ++i)
            image[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + 37 * i * i);
        image[static_cast<size_t>(row.d)] = 60000;
        int sum = 0;
        for (int e : row.neighbours)
            sum += image[static_cast<size_t>(e)];
        corrector.Correct(image.data(), 4, 4, {row.d}, {});
        // The mean is truncated. For pixel 3 the neighbours 2, 7 and 6 hold 1148, 2813 and 2332,
        // whose sum 6293 over 3 gives 2097.
        EXPECT_EQ(image[static_cast<size_t>(row.d)], sum / static_cast<int>(row.neighbours.size()));
    }
}

TEST(HotPixelAnalysis, ImagesOfOneRowOrOneColumnTakeTheirNeighboursAlongTheLine)
{
    struct Row
    {
        const char* name;
        int width;
        int height;
        int d;
        std::vector<int> neighbours;
    };
    // With one column, each row is one pixel, so the pixels above and below index 4 are 3 and 5,
    // just as in a single row. A lone pixel has no neighbours, and neither has an index outside 0
    // ... width * height - 1.
    const std::vector<Row> rows = {
        {"one row, first", 9, 1, 0, {1}},
        {"one row, middle", 9, 1, 4, {3, 5}},
        {"one row, last", 9, 1, 8, {7}},
        {"one column, first", 1, 9, 0, {1}},
        {"one column, middle", 1, 9, 4, {3, 5}},
        {"one column, last", 1, 9, 8, {7}},
        {"one pixel", 1, 1, 0, {}},
        {"outside the image", 3, 3, 9, {}},
        {"before the image", 3, 3, -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NeighboursOf(row.d, row.width, row.height), row.neighbours);
        EXPECT_EQ(ReferenceNeighbours(row.d, row.width, row.height), row.neighbours);
    }
    // The three-by-three numbers again, laid out as a line: the hot pixel is found and takes
    // the mean of the one or two pixels beside it, and nothing outside the line is touched.
    for (int d : {0, 4, 8}) {
        for (bool oneRow : {true, false}) {
            SCOPED_TRACE(std::to_string(d) + (oneRow ? " in a row" : " in a column"));
            std::vector<uint16_t> line(9, 100);
            line[static_cast<size_t>(d)] = 60000;
            const int width = oneRow ? 9 : 1;
            const int height = oneRow ? 1 : 9;
            const Found found = Analyse(line, width, height, 1);
            // ASSERT rather than EXPECT, since the correction below works from this list and says
            // nothing if the list is wrong.
            ASSERT_EQ(found.hot, std::vector<int>{d});
            HotPixelCorrector(1).Correct(line.data(), width, height, found.hot, {});
            EXPECT_EQ(line, std::vector<uint16_t>(9, 100));
        }
    }
}

TEST(HotPixelCorrector, ExclusionRulesAverageOnlyTheNeighboursTheyKeep)
{
    // 3 x 3 with the centre listed; its neighbours 100 ... 800 in index order.
    const std::vector<uint16_t> image = {100, 200, 300, 400, 60000, 500, 600, 700, 800};
    struct Row
    {
        const char* name;
        HotPixelExclusion exclusion;
        double threshold;
        std::vector<int> excluded;
        uint16_t centre;
    };
    // Worked through: all eight sum to 3600, mean 450. Below 450 leaves 100 ... 400, mean 250.
    // Below 100 leaves nothing, as the comparison is strict. Without the listed 0, 2 and 8, the
    // rest sum to 2400 over 5, so 480. When no neighbour is left, the pixel keeps its 60000 and
    // nothing is divided by zero.
    const std::vector<Row> rows = {
        {"all", HotPixelExclusion::None, 0.0, {}, 450},
        {"below 450", HotPixelExclusion::BelowThreshold, 450.0, {}, 250},
        {"below 100 is none", HotPixelExclusion::BelowThreshold, 100.0, {}, 60000},
        {"not listed", HotPixelExclusion::NotListed, 0.0, {0, 2, 4, 8}, 480},
        {"every neighbour listed",
         HotPixelExclusion::NotListed,
         0.0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         60000},
    };
    HotPixelCorrector corrector(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint16_t> pixels = image;
        HotPixelCorrector::Rule rule;
        rule.exclusion = row.exclusion;
        rule.threshold = row.threshold;
        // The rule holds only a pointer to the list, so the list has to live until Correct
        // returns; here it belongs to rows.
        rule.excluded = &row.excluded;
        corrector.Correct(pixels.data(), 3, 3, {4}, rule);
        EXPECT_EQ(pixels[4], row.centre);
    }
}

TEST(HotPixelCorrector, AdjacentListedPixelsGiveTheSameImageWithAnyNumberOfWorkers)
{
    // 10^5 listed pixels, most of them in clusters, so that many neighbours are listed too.
    const int width = 1000;
    const int height = 700;
    std::vector<uint16_t> image = NoisyFrame(width, height, 42, 1000, 50, 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, width * height - 1);
    std::vector<char> listed(image.size(), 0);
    int count = 0;
    // Only newly listed pixels are counted, so overlapping clusters do not end the loop early. A
    // cluster of three may overshoot the goal, which gives at most 100002 pixels.
    while (count < 100000) {
        const int d = at(random);
        for (int k = 0; k < 3 && d + k < width * height; ++k)
            if (!listed[static_cast<size_t>(d + k)]) {
                listed[static_cast<size_t>(d + k)] = 1;
                image[static_cast<size_t>(d + k)] = static_cast<uint16_t>(50000 + k);
                ++count;
            }
    }
    std::vector<int> list;
    // Walking the flags by index gives a list in ascending order and without duplicates, whatever
    // order the pixels were drawn in.
    for (int d = 0; d < width * height; ++d)
        if (listed[static_cast<size_t>(d)])
            list.push_back(d);
    ASSERT_GE(list.size(), 100000u);

    // A listed pixel may have listed neighbours, so its mean depends on whether it reads their old
    // or their new values. The reference settles which, and splitting the list among workers must
    // not alter it.
    std::vector<uint16_t> expected = image;
    ReferenceCorrect(expected, width, height, list, ReferenceExclusion::None, 0.0, {});
    for (int workers : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        HotPixelCorrector corrector(workers);
        EXPECT_EQ(corrector.Workers(), workers);
        std::vector<uint16_t> pixels = image;
        corrector.Correct(pixels.data(), width, height, list, {});
        EXPECT_TRUE(pixels == expected);
        // The same corrector again, with its workers started.
        pixels = image;
        // Starting again from the uncorrected image shows that nothing left over from the first
        // call affects the second.
        corrector.Correct(pixels.data(), width, height, list, {});
        EXPECT_TRUE(pixels == expected);
    }
}

TEST(HotPixelCorrector, ListedIndicesOutsideTheImageAreSkipped)
{
    std::vector<uint16_t> pixels = ThreeByThree();
    // Index 9 is the first one past a 3 x 3 image. Only index 4 is valid, and it must still be
    // corrected although it stands between entries that are skipped.
    HotPixelCorrector(1).Correct(pixels.data(), 3, 3, {-5, 4, 9, 1000}, {});
    EXPECT_EQ(pixels, std::vector<uint16_t>(9, 100));
}
