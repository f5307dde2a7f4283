#include "exposure/fixups/HotPixelRemover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/exposure/DarkFrameRig.h"
#include "support/exposure/FixupReferences.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

constexpr auto Sensitivity1 = HotPixelSensitivity::Default;

// A width x height image of hundreds with the given pixels set.
std::vector<uint16_t> Image(int width, int height, std::vector<std::pair<int, uint16_t>> set = {})
{
    std::vector<uint16_t> image(static_cast<size_t>(width) * static_cast<size_t>(height), 100);
    for (const auto& [index, value] : set)
        image[static_cast<size_t>(index)] = value;
    return image;
}

// Runs one image through the remover and answers it.
std::vector<uint16_t> Remove(HotPixelRemover& remover, std::vector<uint16_t> image, int width,
                             int height)
{
    EXPECT_EQ(remover.RemoveHotPixels(image.data(), width, height), 0);
    return image;
}

HotPixelRemover::Options OneWorker()
{
    HotPixelRemover::Options options;
    options.workers = 1;
    return options;
}

}   // namespace

TEST(HotPixelModes, AutomaticModeCorrectsEachImageAtThePixelsFoundInThePreviousOne)
{
    HotPixelRemover remover(OneWorker());
    ASSERT_EQ(remover.HotPixelAutoRemoval(true, nullptr), 0);
    EXPECT_TRUE(remover.IsEnabled());
    EXPECT_FALSE(remover.IsAdvanced());
    EXPECT_EQ(remover.Sensitivity(), 1);

    const std::vector<uint16_t> centre = Image(5, 5, {{12, 60000}});
    const std::vector<uint16_t> corner = Image(5, 5, {{0, 60000}});
    // The first image after enabling passes unchanged: there is no list yet.
    EXPECT_EQ(Remove(remover, centre, 5, 5), centre);
    // The second is corrected where the first was hot, not where it is hot itself.
    std::vector<uint16_t> second = corner;
    second[12] = 500;
    EXPECT_EQ(Remove(remover, second, 5, 5), corner);
    // And the third where the second was hot.
    EXPECT_EQ(Remove(remover, corner, 5, 5), Image(5, 5));
}

TEST(HotPixelModes, ExcludeModeAveragesOnlyNeighboursBelowTheThresholdOfTheImageItself)
{
    // 20 x 20 of hundreds; pixel 210 is hot, its eight neighbours are 50000: every one of them
    // lies above the image's own threshold (about 17500), so none is averaged and the pixel
    // stays as it is, where exclude off takes their mean.
    const int d = 210;
    std::vector<std::pair<int, uint16_t>> block = {{d, 60000}};
    for (int e : ReferenceNeighbours(d, 20, 20))
        block.push_back({e, 50000});
    const std::vector<uint16_t> hotBlock = Image(20, 20, block);
    const std::vector<uint16_t> hotAlone = Image(20, 20, {{d, 60000}});

    struct Row
    {
        const char* name;
        bool exclude;
        uint16_t expected;
    };
    for (const Row& row : {Row{"exclude off", false, 50000}, Row{"exclude on", true, 60000}}) {
        SCOPED_TRACE(row.name);
        HotPixelRemover remover(OneWorker());
        ASSERT_EQ(remover.HotPixelAdvancedRemoval(true, false, row.exclude, Sensitivity1, nullptr),
                  0);
        Remove(remover, hotAlone, 20, 20);   // lists d
        const std::vector<uint16_t> out = Remove(remover, hotBlock, 20, 20);
        EXPECT_GT(remover.Threshold(), 10000.0);
        EXPECT_LT(remover.Threshold(), 50000.0);
        EXPECT_EQ(out[d], row.expected);
    }
}

TEST(HotPixelModes, AListFoundInAnImageOfAnotherSizeIsNeverApplied)
{
    HotPixelRemover remover(OneWorker());
    remover.HotPixelAutoRemoval(true, nullptr);
    // The 50 x 50 list holds index 2499, far outside the 3 x 3 image that follows.
    Remove(remover, Image(50, 50, {{2499, 60000}}), 50, 50);
    const std::vector<uint16_t> small = Image(3, 3, {{4, 60000}});
    EXPECT_EQ(Remove(remover, small, 3, 3), small);   // only analysed
    EXPECT_EQ(Remove(remover, small, 3, 3), Image(3, 3));
    // A transposed image has the same count but another geometry.
    Remove(remover, Image(2, 6, {{3, 60000}}), 2, 6);
    const std::vector<uint16_t> transposed = Image(6, 2, {{3, 60000}});
    EXPECT_EQ(Remove(remover, transposed, 6, 2), transposed);
}

TEST(HotPixelModes, TurningRemovalOnAgainForgetsTheOldList)
{
    HotPixelRemover remover(OneWorker());
    const std::vector<uint16_t> centre = Image(3, 3, {{4, 60000}});
    remover.HotPixelAutoRemoval(true, nullptr);
    Remove(remover, centre, 3, 3);
    remover.HotPixelAutoRemoval(false, nullptr);
    EXPECT_EQ(Remove(remover, centre, 3, 3), centre);   // off: nothing at all
    remover.HotPixelAutoRemoval(true, nullptr);
    EXPECT_EQ(Remove(remover, centre, 3, 3), centre);
    EXPECT_EQ(Remove(remover, centre, 3, 3), Image(3, 3));
    // Enabling while on keeps the list.
    remover.HotPixelAutoRemoval(true, nullptr);
    EXPECT_EQ(Remove(remover, centre, 3, 3), Image(3, 3));
}

TEST(HotPixelModes, DegenerateImagesPassThroughEveryMode)
{
    struct Row
    {
        const char* name;
        int width;
        int height;
    };
    const std::vector<Row> rows = {
        {"one pixel", 1, 1}, {"one row", 7, 1},    {"one column", 1, 7},
        {"no rows", 5, 0},   {"no columns", 0, 5}, {"negative", -3, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HotPixelRemover remover(OneWorker());
        remover.HotPixelAutoRemoval(true, nullptr);
        const int count = row.width > 0 && row.height > 0 ? row.width * row.height : 0;
        // Exactly as many pixels as the image has, so that ASan sees any step outside it.
        std::vector<uint16_t> image(static_cast<size_t>(count), 100);
        if (count > 0)
            image[static_cast<size_t>(count / 2)] = 60000;
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(remover.RemoveHotPixels(image.empty() ? nullptr : image.data(), row.width,
                                              row.height),
                      0);
    }
    HotPixelRemover remover(OneWorker());
    remover.HotPixelAutoRemoval(true, nullptr);
    EXPECT_EQ(remover.RemoveHotPixels(nullptr, 3, 3), 0);
}

TEST(HotPixelModes, AColourCameraIsRefusedAndNothingChanges)
{
    DarkFrameRig rig;
    rig.camera.Details().SetColourType(CameraColourType::Colour);
    HotPixelRemover& remover = *rig.remover;
    EXPECT_EQ(remover.HotPixelAutoRemoval(true, &rig.camera), 5);
    EXPECT_EQ(
        remover.HotPixelAdvancedRemoval(true, true, true, HotPixelSensitivity{3}, &rig.camera), 5);
    EXPECT_EQ(remover.HotPixelAdvancedStartCalculateHotPixels(&rig.camera, 1.0f), 5);
    EXPECT_FALSE(remover.IsEnabled());
    EXPECT_FALSE(remover.IsAdvanced());
    EXPECT_FALSE(remover.IsExclude());
    EXPECT_EQ(remover.Sensitivity(), 0);
    EXPECT_FALSE(remover.IsCalculating());
    EXPECT_EQ(rig.journal.Count("StartExposure"), 0u);

    rig.camera.Details().SetColourType(CameraColourType::Monochrome);
    EXPECT_EQ(
        remover.HotPixelAdvancedRemoval(true, true, true, HotPixelSensitivity{3}, &rig.camera), 0);
    EXPECT_TRUE(remover.IsAdvanced());
    EXPECT_TRUE(remover.IsExclude());
    EXPECT_EQ(remover.Sensitivity(), 3);
}

TEST(HotPixelModes, AdvancedModeCorrectsOnlyOnceTheDarkFrameIsReadyAndOfTheSameGeometry)
{
    DarkFrameRig rig;
    HotPixelRemover& remover = *rig.remover;
    ASSERT_EQ(remover.HotPixelAdvancedRemoval(true, true, false, Sensitivity1, &rig.camera), 0);
    const std::vector<uint16_t> centre = Image(3, 3, {{4, 60000}});
    EXPECT_EQ(Remove(remover, centre, 3, 3), centre);   // no dark frame yet

    ASSERT_EQ(rig.CalculateThreeByThree(), 0);
    EXPECT_EQ(Remove(remover, centre, 3, 3), Image(3, 3));
    // Another image of the dark frame's size is corrected at the dark frame's pixel only.
    const std::vector<uint16_t> elsewhere = Image(3, 3, {{0, 60000}, {4, 700}});
    EXPECT_EQ(Remove(remover, elsewhere, 3, 3), Image(3, 3, {{0, 60000}, {4, 7587}}));
    // Images of another size pass.
    const std::vector<uint16_t> larger = Image(4, 4, {{4, 60000}});
    EXPECT_EQ(Remove(remover, larger, 4, 4), larger);
}

TEST(HotPixelModes, ADarkFrameCorrectsNoImageOfTheTransposedGeometry)
{
    DarkFrameRig rig;
    HotPixelRemover& remover = *rig.remover;
    remover.HotPixelAdvancedRemoval(true, true, false, Sensitivity1, &rig.camera);
    rig.Publish(Image(4, 8, {{5, 60000}}), 4, 8);
    ASSERT_EQ(rig.Calculate(), 0);
    EXPECT_EQ(remover.DarkList(), std::vector<int>{5});
    const std::vector<uint16_t> transposed = Image(8, 4, {{5, 60000}});
    EXPECT_EQ(Remove(remover, transposed, 8, 4), transposed);
    EXPECT_EQ(Remove(remover, Image(4, 8, {{5, 60000}}), 4, 8), Image(4, 8));
}

TEST(HotPixelModes, AdvancedExcludeLeavesOutNeighboursThatAreHotInTheDarkFrame)
{
    // Two hot pixels side by side in the dark frame: each one's mean leaves the other out.
    DarkFrameRig rig;
    HotPixelRemover& remover = *rig.remover;
    rig.Publish(Image(5, 5, {{12, 60000}, {13, 60000}}), 5, 5);
    ASSERT_EQ(rig.Calculate(), 0);
    EXPECT_EQ(remover.DarkList(), (std::vector<int>{12, 13}));
    const std::vector<uint16_t> image = Image(5, 5, {{12, 60000}, {13, 60000}});

    struct Row
    {
        const char* name;
        bool exclude;
        uint16_t expected;
    };
    // Exclude off: (7 * 100 + 60000) / 8 = 7587 for both (each reads the other uncorrected).
    for (const Row& row : {Row{"exclude off", false, 7587}, Row{"exclude on", true, 100}}) {
        SCOPED_TRACE(row.name);
        remover.HotPixelAdvancedRemoval(true, true, row.exclude, Sensitivity1, &rig.camera);
        const std::vector<uint16_t> out = Remove(remover, image, 5, 5);
        EXPECT_EQ(out[12], row.expected);
        EXPECT_EQ(out[13], row.expected);
    }
}

TEST(HotPixelModes, LeavingAdvancedModeStartsTheAutomaticListAfresh)
{
    DarkFrameRig rig;
    HotPixelRemover& remover = *rig.remover;
    const std::vector<uint16_t> centre = Image(3, 3, {{4, 60000}});
    remover.HotPixelAutoRemoval(true, &rig.camera);
    Remove(remover, centre, 3, 3);   // lists 4
    remover.HotPixelAdvancedRemoval(true, true, false, Sensitivity1, &rig.camera);
    remover.HotPixelAutoRemoval(true, &rig.camera);
    const std::vector<uint16_t> corner = Image(3, 3, {{0, 60000}});
    EXPECT_EQ(Remove(remover, corner, 3, 3), corner);
}
