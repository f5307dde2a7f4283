/*
 * Checks the repair of bad sensor columns, first on small made-up images whose right answer is
 * worked out by hand, then on noisy ones against a plain reference. A Repairer ties a ColumnRepair
 * to its lock and camera details, and gives it a copy of an image with an exposure built from the
 * start column and x bin. RunCases takes table rows through it and compares the result with the
 * untouched image plus the listed changes. The later tests cover how bad columns are joined into
 * ranges, when an image must stay as it was, and agreement with ReferenceRepairColumns.
 */
#include "exposure/fixups/ColumnRepair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "camera/VexaCameraDetails.h"
#include "core/threading/VexaLock.h"
#include "device/eeprom/EEPDeviceEmpty.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/exposure/FixupReferences.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

using Image = std::vector<uint16_t>;

// A column repair with the given bad columns, on a camera of the given colour (no EEPROM
// behind it: the block reads nothing and saves go nowhere).
class Repairer
{
public:
    explicit Repairer(CameraColourType colour, std::vector<unsigned short> columns, bool on = true)
        : repair_(&io_, &details_, &EEPDeviceEmpty::App)
    {
        // repair_ was handed the address of details_ before this body runs, so the colour set here
        // reaches it through that pointer. An empty column list goes in as count 0, for which
        // data() may be null.
        details_.SetColourType(colour);
        repair_.SetColumns(static_cast<int>(columns.size()), columns.data());
        repair_.FixColumns(on);
    }

    // Repairs image, W x H pixels of a read-out from sensor column xStart at x bin xBin.
    Image Run(Image image, int width, int height, int xStart = 0, int xBin = 1)
    {
        // The exposure is measured in sensor columns, the image in binned ones: 20 pixels at x bin
        // 2 cover 40 sensor columns. The image came in by value, so the caller's copy survives as
        // the "before" to compare with.
        VexaCameraExposureDetails exposure(xStart, 0, width * xBin, height, xBin, 1);
        repair_.RepairColumns(image.data(), &exposure);
        return image;
    }

    ColumnRepair& Repair() { return repair_; }

private:
    // The order of these members matters: repair_ is built from the addresses of io_ and details_,
    // so it has to be declared after them, which also destroys it before them.
    VexaLock io_;
    VexaCameraDetails details_;
    ColumnRepair repair_;
};

// One row of width values, value(x) at column x, repeated over height rows (each row offset
// by 7 per row, so that rows are told apart).
Image Rows(int width, int height, const std::function<int(int)>& value)
{
    // The offset is the same along a whole row, so the difference between two columns, and with it
    // the interpolation step, does not change from row to row. Values are cut to 16 bits, so
    // value(x) + 7 * (height - 1) has to stay within 65535.
    Image image;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.push_back(static_cast<uint16_t>(value(x) + 7 * y));
    return image;
}

// The first row of an image.
std::vector<int> Row0(const Image& image, int width)
{
    return std::vector<int>(image.begin(), image.begin() + width);
}

// Each column gets its own value, so a filled value tells which column it was taken from: 1160 can
// only be column 16.
int Ramp(int x)
{
    return 1000 + 10 * x;
}

struct Case
{
    const char* name;
    CameraColourType colour;
    int width;
    // Bad columns are sensor columns, while changed below counts columns of the read-out. At start
    // 0 and x bin 2, sensor columns 10 and 11 both become read-out column 5.
    std::vector<unsigned short> columns;
    int xStart;
    int xBin;
    std::function<int(int)> before;
    std::vector<std::pair<int, int>> changed;   // column, value in row 0 (others unchanged)
};

// The row check uses ASSERT_EQ, which returns from the function on a mismatch. That needs a void
// return type, and it means the cases after the failing one are not run.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = 3;
        Repairer repairer(c.colour, c.columns);
        const Image before = Rows(c.width, height, c.before);
        const Image after = repairer.Run(before, c.width, height, c.xStart, c.xBin);
        // Starting from the unrepaired row makes each column that a case does not list a check
        // too: it must come out unchanged.
        std::vector<int> expected = Row0(before, c.width);
        for (const auto& [column, value] : c.changed)
            expected[static_cast<size_t>(column)] = value;
        EXPECT_EQ(Row0(after, c.width), expected);
        // Every row is repaired alike (each is row 0 plus 7 per row, and so are its fills).
        for (int y = 1; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(after[static_cast<size_t>(y * c.width + x)],
                          expected[static_cast<size_t>(x)] + 7 * y)
                    << "row " << y << " column " << x;
    }
}

}   // namespace

TEST(ColumnRepairTable, MonochromeRangesTakeTheirValuesFromTheGoodColumnsBesideThem)
{
    // The good neighbours 9 and 12 hold 1000 and 1300, all else 5000 and up, so a value left in
    // place or read from the wrong column stands out. The step is (1300 - 1000) / 3 = 100, giving
    // 1100 and 1200.
    const auto between = [](int x) { return x == 9 ? 1000 : x == 12 ? 1300 : 5000 + x; };
    const auto wide = [](int x) { return x == 0 ? 1000 : x == 49 ? 1049 : 7000; };
    std::vector<unsigned short> fortyEight;
    for (unsigned short c = 1; c <= 48; ++c)
        fortyEight.push_back(c);
    std::vector<std::pair<int, int>> allThousand;
    for (int c = 1; c <= 48; ++c)
        allThousand.push_back({c, 1000});
    const auto mono = CameraColourType::Monochrome;
    // At the left edge a range takes the first good column after it. At the right edge, L columns
    // starting at s take column s - L: 18 and 19 take 18 - 2 = 16. Where that falls before the
    // image, as with 3 - 7 = -4, column s - 1 = 2 is used. Sensor columns map by (c - start) /
    // bin, truncated toward zero, so 99 with start 100 becomes column 0 at bin 2 but -1, outside
    // the image, at bin 1.
    RunCases({
        {"two inside", mono, 20, {10, 11}, 0, 1, between, {{10, 1100}, {11, 1200}}},
        {"listed twice", mono, 20, {11, 10, 11}, 0, 1, between, {{10, 1100}, {11, 1200}}},
        {"x bin 2: one column", mono, 20, {10, 11}, 0, 2, Ramp, {{5, 1050}}},
        {"first column", mono, 20, {0}, 0, 1, Ramp, {{0, Ramp(1)}}},
        {"last column", mono, 20, {19}, 0, 1, Ramp, {{19, Ramp(18)}}},
        {"last two", mono, 20, {18, 19}, 0, 1, Ramp, {{18, Ramp(16)}, {19, Ramp(16)}}},
        // 49 * (1.0 / 49) is just below 1: every column takes the left value.
        {"48 between 1000 and 1049", mono, 60, fortyEight, 0, 1, wide, allThousand},
        {"right edge wider than the rest",
         mono,
         10,
         {3, 4, 5, 6, 7, 8, 9},
         0,
         1,
         Ramp,
         {{3, Ramp(2)},
          {4, Ramp(2)},
          {5, Ramp(2)},
          {6, Ramp(2)},
          {7, Ramp(2)},
          {8, Ramp(2)},
          {9, Ramp(2)}}},
        {"every column", mono, 5, {0, 1, 2, 3, 4}, 0, 1, Ramp, {}},
        {"just left of the subframe, x bin 2", mono, 20, {99}, 100, 2, Ramp, {{0, Ramp(1)}}},
        {"just left of the subframe, x bin 1", mono, 20, {99}, 100, 1, Ramp, {}},
        {"beyond the subframe", mono, 20, {200}, 100, 1, Ramp, {}},
        {"inside a subframe", mono, 20, {105}, 100, 1, Ramp, {{5, Ramp(5)}}},
        // From 2800 down to 2000: step trunc(-800 / 3) = -266, truncated toward zero.
        {"a falling step",
         mono,
         8,
         {3, 4},
         0,
         1,
         [](int x) { return x == 2 ? 2800
                         : x == 5  ? 2000
                                   : 9000; },
         {{3, 2534}, {4, 2268}}},
    });
}

TEST(ColumnRepairTable, ColourRangesRepairEachColourFromItsOwnColumns)
{
    // Columns of one colour lie two apart, so a range has good neighbours at s - 2 and e + 2:
    // column 11 alone uses 9 and 13. At the right edge the source is s - 2L, as in 17 - 2 * 2 = 13
    // for columns 17 and 19. If a colour has no good column left, its columns keep their values,
    // even when the other colour is intact.
    const auto colour = CameraColourType::Colour;
    // Ramp: left + trunc((right - left) / (L + 1)) * k, for neighbours two apart.
    RunCases({
        // 10 and 12 are one range of one colour (L = 2, from 8 and 14: step 20), 11 another.
        {"both colours inside",
         colour,
         20,
         {10, 11, 12},
         0,
         1,
         Ramp,
         {{10, Ramp(8) + 20}, {12, Ramp(8) + 40}, {11, Ramp(9) + 20}}},
        {"left edge, even", colour, 20, {0}, 0, 1, Ramp, {{0, Ramp(2)}}},
        {"left edge, odd", colour, 20, {1}, 0, 1, Ramp, {{1, Ramp(3)}}},
        {"left edge, two of a colour",
         colour,
         20,
         {0, 2},
         0,
         1,
         Ramp,
         {{0, Ramp(4)}, {2, Ramp(4)}}},
        // Even width: W - 1 = 19 takes W - 3, W - 2 = 18 takes 16.
        {"even width, last column", colour, 20, {19}, 0, 1, Ramp, {{19, Ramp(17)}}},
        {"even width, last but one", colour, 20, {18}, 0, 1, Ramp, {{18, Ramp(16)}}},
        {"even width, last two of a colour",
         colour,
         20,
         {17, 19},
         0,
         1,
         Ramp,
         {{17, Ramp(13)}, {19, Ramp(13)}}},
        {"odd width, last column", colour, 21, {20}, 0, 1, Ramp, {{20, Ramp(18)}}},
        {"odd width, last but one", colour, 21, {19}, 0, 1, Ramp, {{19, Ramp(17)}}},
        // s - 2L before the first column: the column two left of the range.
        {"right edge wider than the rest",
         colour,
         6,
         {3, 5},
         0,
         1,
         Ramp,
         {{3, Ramp(1)}, {5, Ramp(1)}}},
        {"no good column of its colour", colour, 2, {1}, 0, 1, Ramp, {}},
        {"a colour entirely bad", colour, 6, {1, 3, 5}, 0, 1, Ramp, {}},
        {"x bin 2 is monochrome", colour, 20, {20, 21}, 0, 2, Ramp, {{10, Ramp(10)}}},
    });
}

TEST(ColumnRepairTable, RangesJoinNeighboursOfTheirOwnRepair)
{
    const auto ranges = [](CameraColourType colour) {
        // The columns are given out of order on purpose: the ranges are expected in ascending
        // order of their start. The image is flat because only the ranges matter here.
        Repairer repairer(colour, {5, 3, 4, 9, 11});
        repairer.Run(Image(20 * 2, 100), 20, 2);
        std::vector<std::string> seen;
        for (const ColumnRepair::ColumnRange& r : repairer.Repair().Ranges())
            seen.push_back(std::to_string(r.start) + "-" + std::to_string(r.end) +
                           (r.flag ? " mono" : " colour"));
        return seen;
    };
    // The end of a range is inclusive. Column 10 is good, so 9 and 11 stay apart here.
    EXPECT_EQ(ranges(CameraColourType::Monochrome),
              (std::vector<std::string>{"3-5 mono", "9-9 mono", "11-11 mono"}));
    // With a stride of two, 3 joins 5 and 9 joins 11, while 4 is of the other colour and forms a
    // range of its own inside 3-5.
    EXPECT_EQ(ranges(CameraColourType::Colour),
              (std::vector<std::string>{"3-5 colour", "4-4 colour", "9-11 colour"}));
}

TEST(ColumnRepairTable, NothingIsRepairedWhenOffWithoutColumnsOrOfUndeterminedColour)
{
    // Column 10 holds 9999 where its neighbours call for 1100, so a repair that ran by mistake
    // would show.
    const Image before = Rows(20, 2, [](int x) { return x == 10 ? 9999 : Ramp(x); });
    Repairer off(CameraColourType::Monochrome, {10}, false);
    EXPECT_EQ(off.Run(before, 20, 2), before);
    Repairer none(CameraColourType::Monochrome, {});
    EXPECT_EQ(none.Run(before, 20, 2), before);
    Repairer undetermined(CameraColourType::Undetermined, {10});
    EXPECT_EQ(undetermined.Run(before, 20, 2), before);
    // The same image and column with the repair on: null arguments must be tolerated and change
    // nothing, and the last check proves that this input does change when repaired, so the
    // equalities above mean something.
    Repairer on(CameraColourType::Monochrome, {10});
    on.Repair().RepairColumns(nullptr, nullptr);
    Image copy = before;
    on.Repair().RepairColumns(copy.data(), nullptr);
    EXPECT_EQ(copy, before);
    EXPECT_NE(on.Run(before, 20, 2), before);
}

TEST(ColumnRepairTable, TheRowByRowRepairGivesTheRangeByRangeResultBitForBit)
{
    // The fixed seed makes a failing combination come back on the next run with the same library.
    std::mt19937 random(11);
    struct Size
    {
        int width;
        int height;
    };
    for (const Size size : {Size{7, 3}, Size{64, 9}, Size{333, 17}, Size{1000, 5}, Size{2, 4}}) {
        for (const CameraColourType colour :
             {CameraColourType::Monochrome, CameraColourType::Colour}) {
            for (int xBin : {1, 2, 3}) {
                const int xStart = static_cast<int>(random() % 50);
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                             (colour == CameraColourType::Colour ? " colour" : " mono") + " bin " +
                             std::to_string(xBin) + " start " + std::to_string(xStart));
                // Singles, pairs and runs anywhere in and around the read-out.
                std::vector<unsigned short> columns;
                // The upper bound lies 10 columns past the last sensor column read, and 0 may lie
                // left of xStart, so some columns fall outside the image on either side.
                std::uniform_int_distribution<int> at(0, xStart + size.width * xBin + 10);
                while (columns.size() < 40) {
                    const int c = at(random);
                    const int run = static_cast<int>(random() % 4) + 1;
                    // The factor 1 or 2 is drawn anew for each k, so a run can hold gaps and
                    // duplicates: factor 2 at k = 1 and factor 1 at k = 2 both give c + 2.
                    for (int k = 0; k < run && columns.size() < 100; ++k)
                        columns.push_back(static_cast<unsigned short>(c + k * (random() % 2 + 1)));
                }
                const Image before = NoisyFrame(size.width, size.height, random(), 2000, 1500, 50);
                Repairer repairer(colour, columns);
                const Image after = repairer.Run(before, size.width, size.height, xStart, xBin);

                std::vector<int> mapped;
                // The unsigned short is promoted to int before the subtraction, so a column left
                // of xStart gives a negative number or, within one bin of it, 0. This has to be
                // the same truncating division the repair is held to in the table above.
                for (unsigned short c : columns)
                    mapped.push_back((c - xStart) / xBin);
                // Sorting has to come first, because unique drops only equal values that stand
                // next to each other.
                std::sort(mapped.begin(), mapped.end());
                mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
                Image expected = before;
                // Colours are kept apart only at x bin 1; a binned read-out of a colour camera is
                // repaired as monochrome.
                ReferenceRepairColumns(expected, size.width, size.height, mapped,
                                       colour == CameraColourType::Colour && xBin == 1);
                EXPECT_TRUE(after == expected);
            }
        }
    }
}
