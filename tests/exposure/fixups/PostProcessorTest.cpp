/*
 * Checks the corrections that a download goes through in place: pre-charge subtraction, odd-bin
 * resampling, linearisation by table, and a fix for banding between even and odd rows. Camera
 * type, camera details, image info and the processing flags decide which of them run, so most
 * tests vary one condition and compare the buffer with values worked out by hand. Subtraction
 * comes before resampling, because it halves the data that the resampling reads. The last test
 * compares the production steps with plain loops on random data. The empty processor is checked to
 * ignore its settings and leave images alone.
 */
#include "exposure/fixups/PostProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "camera/VexaCameraDetails.h"
#include "exposure/fixups/PostProcessorEmpty.h"

using namespace VexaCore;

namespace {

using Values = std::vector<uint16_t>;

// Sets the size only; bin, flags and buffer size keep their defaults until a test changes them.
ImageInfo Info(int width, int height)
{
    ImageInfo info;
    info.SetWidth(width);
    info.SetHeight(height);
    return info;
}

// Interleaved (R, S) pairs.
Values Pairs(const std::vector<std::pair<int, int>>& pairs)
{
    Values values;
    for (const auto& [r, s] : pairs) {
        values.push_back(static_cast<uint16_t>(r));
        values.push_back(static_cast<uint16_t>(s));
    }
    return values;
}

// Source rows of width values each: row r holds value(r, x).
template <class F>
Values SourceRows(int rows, int width, F value)
{
    // The row count comes before the width here, and it is the number of rows downloaded, which
    // may exceed the height of the output.
    Values values;
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x)
            values.push_back(static_cast<uint16_t>(value(r, x)));
    return values;
}

// Index 0 stands for the even rows and index 1 for the odd rows, counted from 0.
struct FieldStats
{
    double mean[2] = {0, 0};
    double spread[2] = {0, 0};
};

// Needs at least two rows, because a field without pixels would divide by zero.
FieldStats Fields(const Values& image, int width, int height)
{
    FieldStats stats;
    double sum[2] = {0, 0};
    double squares[2] = {0, 0};
    double n[2] = {0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = image[static_cast<size_t>(y * width + x)];
            sum[y & 1] += v;
            squares[y & 1] += v * v;
            n[y & 1] += 1;
        }
    for (int f = 0; f < 2; ++f) {
        stats.mean[f] = sum[f] / n[f];
        // The spread is the population standard deviation, taken as the mean of the squares minus
        // the square of the mean.
        stats.spread[f] = std::sqrt(squares[f] / n[f] - stats.mean[f] * stats.mean[f]);
    }
    return stats;
}

}   // namespace

TEST(PostProcessor, PreChargeSubtractionPacksEachPairIntoItsPixel)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        int offset;
        std::vector<std::pair<int, int>> pairs;
        Values expected;
    };
    // Brivo computes offset + 2 * S - 2 * R, clamps it to 16 bits, then replaces the lowest bit by
    // its XOR with that of S. So (0, 65535) gives 131070, clamped to 65535, and 1 XOR 1 turns that
    // into 65534. With offset 64, (10, 11) gives 66 and then 67. The other type takes S - R, not
    // below 0, and ignores the offset.
    const std::vector<Row> rows = {
        {"signal above reference", VexaCameraType::CameraTypeZelk, 0, {{100, 350}}, {250}},
        {"signal below reference", VexaCameraType::CameraTypeZelk, 0, {{400, 350}}, {0}},
        {"offset is Brivo's only", VexaCameraType::CameraTypeZelk, 500, {{100, 350}}, {250}},
        // 2 * 351 - 200 = 502, lowest bit 0 XOR 1.
        {"Brivo", VexaCameraType::CameraTypeBrivo, 0, {{100, 351}}, {503}},
        {"Brivo clamps high", VexaCameraType::CameraTypeBrivo, 0, {{0, 65535}}, {65534}},
        {"Brivo clamps low", VexaCameraType::CameraTypeBrivo, 0, {{40000, 0}}, {0}},
        {"Brivo offset", VexaCameraType::CameraTypeBrivo, 64, {{100, 350}, {10, 11}}, {564, 67}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PostProcessor processor(row.type, nullptr);
        processor.SetPreChargeOffset(row.offset);
        EXPECT_EQ(processor.GetPreChargeOffset(), row.offset);
        Values values = Pairs(row.pairs);
        // The width counts pixels, while the buffer holds two values for each of them.
        ImageInfo info = Info(static_cast<int>(row.pairs.size()), 1);
        info.SetHasPrecharge(true);
        processor.Process(info, values.data(), false, false);
        // Only the packed pixels at the front are compared, since the rest of the buffer still
        // belongs to the pairs.
        EXPECT_EQ(Values(values.begin(), values.begin() + static_cast<long>(row.expected.size())),
                  row.expected);
    }
}

TEST(PostProcessor, OddBinResamplingWeighsTheSourceRowsByTheBin)
{
    // Source row r holds 100 * (r + 1) + x, so each output names its rows.
    const int width = 3;
    const auto row = [](int r, int x) { return 100 * (r + 1) + x; };
    struct Row
    {
        int bin;
        int outputs;
        // For each output row: the weights (d, c) of source rows (p + 1, p), and p; over b.
        std::vector<std::vector<int>> weights;
    };
    // The two weights add up to the bin but the divisor is bin - 1, so a flat image grows by bin /
    // (bin - 1). A cycle of bin - 1 output rows uses up bin source rows: at bin 3 the third output
    // starts at source row 3, at bin 5 the fifth starts at source row 5.
    const std::vector<Row> rows = {
        {3, 4, {{1, 2, 0}, {2, 1, 1}, {1, 2, 3}, {2, 1, 4}}},
        {5, 6, {{1, 4, 0}, {2, 3, 1}, {3, 2, 2}, {4, 1, 3}, {1, 4, 5}, {2, 3, 6}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("bin " + std::to_string(r.bin));
        const int b = r.bin - 1;
        Values values = SourceRows(12, width, row);
        // The resampling overwrites its own source rows, so a copy is kept to check the rows
        // behind the output.
        const Values source = values;
        ImageInfo info = Info(width, r.outputs);
        info.SetIsOddBin(true);
        info.SetYBin(r.bin);
        PostProcessor(VexaCameraType::CameraTypeZelk, nullptr)
            .Process(info, values.data(), false, false);
        for (int i = 0; i < r.outputs; ++i) {
            const auto& w = r.weights[static_cast<size_t>(i)];
            for (int x = 0; x < width; ++x) {
                // The division drops the fraction. At bin 3 and column 1 the first row gives (201
                // + 2 * 101) / 2 = 201.
                const int expected = (w[0] * row(w[2] + 1, x) + w[1] * row(w[2], x)) / b;
                EXPECT_EQ(values[static_cast<size_t>(i * width + x)], expected)
                    << "output row " << i << " column " << x;
            }
        }
        // Rows past the output are left as they were.
        EXPECT_EQ(Values(values.begin() + r.outputs * width, values.end()),
                  Values(source.begin() + r.outputs * width, source.end()));
    }
}

TEST(PostProcessor, OddBinResamplingClampsAndWorksOnRowsOfAnyLength)
{
    Values full(4 * 20, 65535);
    PostProcessor::ResampleOddBin(full.data(), 20, 2, 3, 0);
    EXPECT_EQ(full, Values(4 * 20, 65535));   // (65535 + 2 * 65535) / 2 is clamped

    // Rows of 2W values, as the pairs of a pre-charge read-out come.
    const int n = 4;
    Values pairs = SourceRows(3, n, [](int r, int x) { return 10 * r + x; });
    PostProcessor::ResampleOddBin(pairs.data(), n, 1, 3, 0);
    // (r1 + 2 r0) / 2 over all 2W values: (10 + 0) / 2, (11 + 2) / 2, (12 + 4) / 2, (13 + 6) / 2.
    EXPECT_EQ(Values(pairs.begin(), pairs.begin() + n), (Values{5, 6, 8, 9}));

    // A bin of 1 or an even bin changes nothing.
    for (int bin : {1, 2, 4}) {
        Values same = SourceRows(6, 2, [](int r, int x) { return r * 3 + x; });
        const Values before = same;
        // The divisor is bin - 1, so a bin of 1 has to be turned away before any arithmetic.
        PostProcessor::ResampleOddBin(same.data(), 2, 3, bin, 0);
        EXPECT_EQ(same, before) << "bin " << bin;
    }
}

TEST(PostProcessor, OddBinResamplingNeverReadsPastTheDownload)
{
    // Bin 3, three output rows: the third reads source rows 3 and 4. A download of 4 rows
    // (the buffer holds exactly those, so ASan sees any read beyond) gives row 3 for both,
    // (row3 + 2 row3) / 2; one of 3 rows leaves the third output row as it was.
    const int width = 4;
    struct Row
    {
        int rowsHeld;
        Values third;
    };
    // The third output has weights 1 and 2 on rows 4 and 3. With four rows held, row 3 stands in
    // for row 4: 401 * 3 / 2 = 601 at column 1. With three rows held, row 3 itself is absent, so
    // 300 to 303 stay from source row 2.
    for (const Row& row : {Row{4, {600, 601, 603, 604}}, Row{3, {300, 301, 302, 303}}}) {
        SCOPED_TRACE(std::to_string(row.rowsHeld) + " rows held");
        Values values =
            SourceRows(row.rowsHeld, width, [](int r, int x) { return 100 * (r + 1) + x; });
        // Three output rows need three rows of room at least.
        if (row.rowsHeld < 3)
            values.resize(3 * width);
        ImageInfo info = Info(width, 3);
        info.SetIsOddBin(true);
        info.SetYBin(3);
        // The buffer size is in bytes, two for each value, and it tells the processor how many
        // source rows it may read.
        info.SetImageBufferSize(2 * width * row.rowsHeld);
        PostProcessor(VexaCameraType::CameraTypeZelk, nullptr)
            .Process(info, values.data(), false, false);
        EXPECT_EQ(Values(values.begin() + 2 * width, values.begin() + 3 * width), row.third);
    }
}

TEST(PostProcessor, OddBinAfterPreChargeResamplesThePackedRows)
{
    // W = 2, two output rows, bin 3: pairs (k, 10k + 100) for k = 0 ... 7. The subtraction
    // packs the first W * H = 4 pixels (100, 109, 118, 127); the resampling then takes rows of
    // W values: (118 + 2 * 100) / 2 = 159, (127 + 2 * 109) / 2 = 172, (2 * 2 + 118) / 2 = 61,
    // (2 * 120 + 127) / 2 = 183. Rows of 2W would have mixed two packed rows into one.
    Values values;
    // The differences are 9k + 100. Packing writes values 0 to 3 only, so the third row of the
    // resampling is still the untouched pair (2, 120), which is where the 2 and the 120 in the
    // sums above come from.
    for (int k = 0; k < 8; ++k) {
        values.push_back(static_cast<uint16_t>(k));
        values.push_back(static_cast<uint16_t>(10 * k + 100));
    }
    ImageInfo info = Info(2, 2);
    info.SetHasPrecharge(true);
    info.SetIsOddBin(true);
    info.SetYBin(3);
    info.SetImageBufferSize(2 * static_cast<int>(values.size()));
    PostProcessor(VexaCameraType::CameraTypeZelk, nullptr)
        .Process(info, values.data(), false, false);
    EXPECT_EQ(Values(values.begin(), values.begin() + 4), (Values{159, 172, 61, 183}));
}

TEST(PostProcessor, TheLinearisationTableMatchesItsKnots)
{
    Values table(PostProcessor::TableSize, 0);
    PostProcessor::BuildLinearisationTable(table.data());
    // Raw values below 252 map to themselves, so dark pixels are not changed.
    for (int i = 0; i < 252; ++i)
        ASSERT_EQ(table[static_cast<size_t>(i)], i);
    struct Row
    {
        int raw;
        int linear;
    };
    // 22500 gives 26106 with single-precision polynomials: the row pins the precision.
    for (const Row& row :
         {Row{252, 252}, Row{253, 253}, Row{443, 512}, Row{444, 514}, Row{1000, 1269},
          Row{10000, 12558}, Row{22500, 26105}, Row{30000, 33403}, Row{52000, 52361},
          Row{52535, 52787}, Row{60000, 60107}, Row{65535, 65535}}) {
        // The rows lie at both ends of the range and at points between, so a shift in one stretch
        // of the curve shows up even when the others still match.
        EXPECT_EQ(table[static_cast<size_t>(row.raw)], row.linear) << "raw " << row.raw;
    }
    // The table may repeat a value but never fall, so a brighter raw pixel cannot come out darker
    // than a dimmer one, even where two stretches of the curve meet.
    for (size_t i = 1; i < table.size(); ++i)
        ASSERT_LE(table[i - 1], table[i]) << "at " << i;
}

TEST(PostProcessor, OnlyA1392WideSensorOfAnotherTypeThanSonySciIsLinearised)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        int sensorWidth;
        int flags;
        bool linearised;
    };
    // Bit 1 of the flags asks for linearisation and bit 2 for the banding fix; other bits do not
    // interfere, so 1 | 8 still linearises while 2 alone does not.
    const std::vector<Row> rows = {
        {"Zelk 1392", VexaCameraType::CameraTypeZelk, 1392, 3, true},
        {"linearise only", VexaCameraType::CameraTypeVym, 1392, 1, true},
        {"other bits", VexaCameraType::CameraTypeVym, 1392, 1 | 8, true},
        {"SonySci", VexaCameraType::CameraTypeSonySci, 1392, 3, false},
        {"1391 wide", VexaCameraType::CameraTypeZelk, 1391, 3, false},
        {"banding only", VexaCameraType::CameraTypeZelk, 1392, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VexaCameraDetails details;
        details.SetWidthAndHeight(row.sensorWidth, 1040);
        PostProcessor processor(row.type, &details);
        // A new processor has both corrections enabled.
        EXPECT_EQ(processor.GetProcessingFlags(), 3);
        processor.SetProcessingFlags(row.flags);
        EXPECT_EQ(processor.GetProcessingFlags(), row.flags);
        Values image = {0, 251, 444, 1000, 65535, 30000};
        // The image itself may be of any size: the sensor width decides.
        processor.Process(Info(3, 2), image.data(), false, false);
        // 0, 251 and 65535 map to themselves; 444, 1000 and 30000 are the pixels that tell the two
        // outcomes apart.
        const Values linear = {0, 251, 514, 1269, 65535, 33403};
        const Values raw = {0, 251, 444, 1000, 65535, 30000};
        EXPECT_EQ(image, row.linearised ? linear : raw);
        if (row.linearised) {
            // The processor keeps its table between images, so the pointer must be the same after
            // a second run.
            const unsigned short* table = processor.LinearisationTable();
            ASSERT_NE(table, nullptr);
            processor.Process(Info(3, 2), image.data(), false, false);
            EXPECT_EQ(processor.LinearisationTable(), table);   // built once
        } else {
            // The table is made only when an image needs it, so a processor that does not
            // linearise has none.
            EXPECT_EQ(processor.LinearisationTable(), nullptr);
        }
    }
}

namespace {

// Even rows around 1000 with a spread of 10, odd rows around 1100 with a spread of 20.
Values TwoFields(int width, int height)
{
    // The fixed seed gives the same image on each run with a given standard library. The
    // distribution's algorithm is left to the library, so checks on this image need tolerances.
    std::mt19937 random(5);
    std::normal_distribution<double> even(1000.0, 10.0);
    std::normal_distribution<double> odd(1100.0, 20.0);
    Values image;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.push_back(
                static_cast<uint16_t>(std::lround((y & 1) != 0 ? odd(random) : even(random))));
    return image;
}

}   // namespace

TEST(PostProcessor, TheBandingFixGivesBothFieldsOneMeanAndOneSpread)
{
    const int width = 300;
    // An odd height gives the even field one row more, 101 against 100, so each field must be
    // averaged over its own count.
    const int height = 201;
    VexaCameraDetails details;
    details.SetIsInterlaced(true);
    PostProcessor processor(VexaCameraType::CameraTypeZelk, &details);
    Values image = TwoFields(width, height);
    const FieldStats before = Fields(image, width, height);
    // Confirms that the input really shows the banding before the result is judged.
    ASSERT_NEAR(before.mean[1] - before.mean[0], 100.0, 2.0);
    processor.Process(Info(width, height), image.data(), true, false);
    const FieldStats after = Fields(image, width, height);
    // Pixels are rounded to whole numbers, so the field means agree closely but not exactly.
    EXPECT_NEAR(after.mean[0], after.mean[1], 1.0);
    EXPECT_NEAR(after.spread[0] / after.spread[1], 1.0, 0.01);
    // The spreads meet at (10 + 20) / 2; the means at (1000 * 1.5 + 1100 * 0.75) / 2, with the
    // gains 30 / 20 and 30 / 40.
    EXPECT_NEAR(after.spread[0], 15.0, 1.0);
    // The common mean is taken after the gains, 1500 and 825 averaging to 1162.5, so the image
    // ends up brighter than the 1050 it began with.
    EXPECT_NEAR(after.mean[0], 1162.5, 3.0);
}

TEST(PostProcessor, TheBandingFixLeavesImagesItDoesNotApplyTo)
{
    struct Row
    {
        const char* name;
        bool interlaced;
        int yBin;
        bool fixBanding;
        int flags;
        bool flatEvenField;
        int height;
    };
    // Each row breaks one condition of the fix and keeps the others. A field without spread would
    // make its gain a division by zero, and a single row leaves the odd field empty.
    const std::vector<Row> rows = {
        {"not interlaced", false, 1, true, 3, false, 20},
        {"y bin 2", true, 2, true, 3, false, 20},
        {"not asked", true, 1, false, 3, false, 20},
        {"flag off", true, 1, true, 1, false, 20},
        {"a field without spread", true, 1, true, 3, true, 20},
        {"one row", true, 1, true, 3, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VexaCameraDetails details;
        details.SetIsInterlaced(row.interlaced);
        PostProcessor processor(VexaCameraType::CameraTypeZelk, &details);
        processor.SetProcessingFlags(row.flags);
        Values image = TwoFields(30, row.height);
        // Flattens the even rows only; the odd rows keep their noise, so one flat field is enough
        // to stop the fix.
        if (row.flatEvenField)
            for (int y = 0; y < row.height; y += 2)
                for (int x = 0; x < 30; ++x)
                    image[static_cast<size_t>(y * 30 + x)] = 1000;
        const Values before = image;
        ImageInfo info = Info(30, row.height);
        info.SetYBin(row.yBin);
        processor.Process(info, image.data(), row.fixBanding, false);
        EXPECT_EQ(image, before);
    }
}

TEST(PostProcessor, HiResImagesAndEmptyInfoPassUnchanged)
{
    VexaCameraDetails details;
    details.SetIsInterlaced(true);
    PostProcessor processor(VexaCameraType::CameraTypeZelk, &details);
    // With the flags at 0 only the last argument of Process, which is true here, could still cause
    // a change.
    processor.SetProcessingFlags(0);
    Values image = TwoFields(8, 6);
    const Values before = image;
    processor.Process(Info(8, 6), image.data(), false, true);
    EXPECT_EQ(image, before);
    processor.SetProcessingFlags(3);
    // The flags are back on and both arguments are true, so the zero width, and the null data in
    // the next call, are what stop the work.
    processor.Process(Info(0, 6), image.data(), true, true);
    processor.Process(Info(8, 6), nullptr, true, true);
    EXPECT_EQ(image, before);
}

TEST(PostProcessorEmpty, ReadsZeroAndDoesNothing)
{
    // The instance is shared, so its setters must keep nothing: a value set by one caller would be
    // seen by the next.
    PostProcessorEmpty& none = PostProcessorEmpty::App;
    none.SetProcessingFlags(3);
    none.SetPreChargeOffset(9);
    EXPECT_EQ(none.GetProcessingFlags(), 0);
    EXPECT_EQ(none.GetPreChargeOffset(), 0);
    Values image = Pairs({{100, 350}});
    ImageInfo info = Info(1, 1);
    // A real processor would pack this pair into 250; here both values must survive.
    info.SetHasPrecharge(true);
    none.Process(info, image.data(), true, true);
    EXPECT_EQ(image, (Values{100, 350}));
}

TEST(PostProcessor, TheFastStepsGiveThePlainStepsResultsBitForBit)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> any(0, 65535);
    // Counts just below, at and above 8 and one past 4096 reach the whole blocks of a fast step as
    // well as its leftover pixels.
    for (int64_t pixels : {1, 7, 8, 9, 31, 1000, 4097}) {
        SCOPED_TRACE(std::to_string(pixels) + " pixels");
        Values values(static_cast<size_t>(2 * pixels));
        for (uint16_t& v : values)
            v = static_cast<uint16_t>(any(random));
        for (bool brivo : {false, true}) {
            // Starts as a copy of the input because values from index pixels onwards must stay as
            // they were, and the whole buffer is compared.
            Values expected = values;
            for (int64_t k = 0; k < pixels; ++k) {
                const int r = values[static_cast<size_t>(2 * k)];
                const int s = values[static_cast<size_t>(2 * k + 1)];
                // Pixel k is written at index k but read from 2k and 2k + 1, so working in place
                // never destroys a pair that is still to be read. With offset 37, the Brivo pair
                // (10, 11) gives 39, and its lowest bit 1 XOR 1 makes 38. The other type must
                // ignore the 37.
                int v = brivo ? std::clamp(37 + 2 * s - 2 * r, 0, 65535) : std::max(0, s - r);
                if (brivo)
                    v = (v & ~1) | ((v ^ s) & 1);
                expected[static_cast<size_t>(k)] = static_cast<uint16_t>(v);
            }
            Values fast = values;
            PostProcessor::SubtractPreCharge(fast.data(), pixels, brivo, 37);
            EXPECT_TRUE(fast == expected) << (brivo ? "Brivo" : "other");
        }
    }
    {
        SCOPED_TRACE("linearisation");
        Values table(PostProcessor::TableSize);
        PostProcessor::BuildLinearisationTable(table.data());
        VexaCameraDetails details;
        details.SetWidthAndHeight(PostProcessor::LinearisedWidth, 1040);
        PostProcessor processor(VexaCameraType::CameraTypeZelk, &details);
        // 3003 pixels are not a multiple of eight, so a step working on blocks has a remainder to
        // handle.
        Values image(1001 * 3);
        for (uint16_t& v : image)
            v = static_cast<uint16_t>(any(random));
        Values expected = image;
        for (uint16_t& v : expected)
            v = table[v];
        processor.Process(Info(1001, 3), image.data(), false, false);
        EXPECT_TRUE(image == expected);
    }
    for (int bin : {3, 5, 7, 9, 11}) {
        SCOPED_TRACE("bin " + std::to_string(bin));
        const int width = 33;
        const int outputs = 20;
        // Twice as many source rows as outputs are enough even at bin 3, which advances fastest:
        // output 19 reads source rows 28 and 29 of the 40.
        Values values = SourceRows(outputs * 2, width, [&](int, int) { return any(random); });
        // The plain loop reads from values and writes to expected, so it cannot pick up its own
        // results. The in-place version matches it because source row p never lies before output
        // row i.
        Values expected = values;
        const int b = bin - 1;
        // c weighs source row p and d weighs row p + 1; they start at bin - 1 and 1, as in the
        // first row of the weights tested above.
        int c = b;
        int d = 1;
        int p = 0;
        for (int i = 0; i < outputs; ++i) {
            for (int x = 0; x < width; ++x)
                expected[static_cast<size_t>(i * width + x)] = static_cast<uint16_t>(
                    std::min(65535,
                             (d * values[static_cast<size_t>((p + 1) * width + x)] +
                              c * values[static_cast<size_t>(p * width + x)]) /
                                 b));
            // Each step moves one unit of weight to the later row. Once c is 1 the cycle ends and
            // p skips a row: at bin 3, (p, c, d) runs (0, 2, 1), (1, 1, 2), (3, 2, 1).
            if (c != 1) {
                ++p, --c, ++d;
            } else {
                p += 2, c = b, d = d - b + 1;
            }
        }
        PostProcessor::ResampleOddBin(values.data(), width, outputs, bin, 0);
        EXPECT_TRUE(values == expected);
    }
}
