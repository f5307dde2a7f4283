/*
 * Checks how the FX3 pixel correctors turn a requested subframe into the numbers a readout needs:
 * the sensor window, the edges to drop, the download size, the image rectangle and the binning.
 * Each table row pairs a request with its expected results, and the first test calls the
 * corrector's methods in turn on that one request. The last test sweeps many starts and widths to
 * tie the window and its edges together. Correctors come from factories, so each row starts with a
 * fresh one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "exposure/fx3/ExposureThreadFX3PixelCorrectorE2V.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX455.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorVexaPelda.h"
#include "exposure/records/VexaCameraExposureDetails.h"

using namespace VexaCore;

namespace {

using Make = std::function<std::unique_ptr<IExposureThreadFX3PixelCorrector>()>;

Make Pelda()
{
    return [] { return std::make_unique<ExposureThreadFX3PixelCorrectorVexaPelda>(true); };
}
// With half set, the sensor is read at twice the requested size and binned back. The parameters
// are captured by value because the returned function runs after this one has ended.
Make Imx428(bool alignY, bool half = false, int w = 3208, int h = 2200)
{
    return [=] {
        return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(w, h, alignY, half);
    };
}
Make Imx455()
{
    return [] {
        return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX455>(9568, 6380, true, false);
    };
}
Make E2v()
{
    return [] { return std::make_unique<ExposureThreadFX3PixelCorrectorE2V>(528, 528, true); };
}

struct Quad
{
    int a, b, c, d;
    bool operator==(const Quad&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Quad& q)
{
    return os << "(" << q.a << ", " << q.b << ", " << q.c << ", " << q.d << ")";
}

// Sentinel for the download flags a corrector leaves as the caller set them.
constexpr int Untouched = -7;

struct Row
{
    const char* name;
    Make make;
    Quad request;   // x start, y start, x num, y num
    int xBin, yBin;
    bool packed;
    // Except for E2V, the window wraps the request in whole column blocks and may add a sensor
    // offset. For Pelda, columns 5 to 14 lie within columns 0 to 15, so the width is 16, x is 0 +
    // 64 and y is 3 + 22 = 25.
    Quad send;   // x, width, y, height
    // 16-bit words in one window row. Four 12-bit pixels take three words, so 104 columns need 104
    // * 3 / 4 = 78. E2V gives 0.
    int rowWords;
    // What the window has beyond the request: IMX428 reads columns 0 to 15 for 3 to 12, so 3 go on
    // each side. When packed, Pelda and IMX428 give no column edges, but the row edges of IMX428
    // stay.
    Quad ignore;   // left, right, top, bottom
    // On the Sony correctors an odd start or an odd width widens the download, which stays even:
    // 10 columns at start 3 become 12, and 9 columns at start 3 or 4 become 10. In the second case
    // paddedWidth is 1.
    Quad download;   // width, height, oddStart, paddedWidth
    // Counted in sensor pixels, so half size gives the doubled request: start 10 and width 100
    // become 20 and 200.
    Quad image;   // x, width, y, height
    int binX, binY;
    // Undoes the summing that half size adds. At bin 2 the block is 4 x 4, and dividing its
    // 16-pixel sum by 4 averages each 2 x 2 group while still summing the requested 2 x 2 bin.
    double divisor;
    // For E2V, onSensor and factor are simply the test's presets of false and 0 coming back.
    bool setBinning, onSensor;
    int factor;
};

const Row Rows[] = {
    {"Pelda at the left edge: a 104-column window with 4 columns dropped on the right",
     Pelda(),
     {0, 0, 100, 10},
     1,
     1,
     false,
     {64, 104, 22, 10},
     78,
     {0, 4, 0, 0},
     {100, 10, Untouched, Untouched},
     {0, 100, 0, 10},
     1,
     1,
     1.0,
     false,
     false,
     0},
    {"Pelda at an odd start: 5 left and 1 right dropped",
     Pelda(),
     {5, 3, 10, 4},
     2,
     2,
     false,
     {64, 16, 25, 4},
     12,
     {5, 1, 0, 0},
     {10, 4, Untouched, Untouched},
     {5, 10, 3, 4},
     2,
     2,
     1.0,
     false,
     false,
     0},
    {"Pelda packed: no edges for the FPGA, row words downloaded",
     Pelda(),
     {5, 3, 10, 4},
     1,
     1,
     true,
     {64, 16, 25, 4},
     12,
     {0, 0, 0, 0},
     {12, 4, Untouched, Untouched},
     {5, 10, 3, 4},
     1,
     1,
     1.0,
     false,
     false,
     0},
    {"IMX428 at (3, 5) 10 x 10 aligned in y: odd start, even width, two extra columns",
     Imx428(true),
     {3, 5, 10, 10},
     1,
     1,
     false,
     {0, 16, 0, 16},
     12,
     {3, 3, 5, 1},
     {12, 10, 1, 0},
     {3, 10, 5, 10},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX428 with an odd width at an even start: padded by one",
     Imx428(true),
     {4, 0, 9, 10},
     1,
     1,
     false,
     {0, 16, 0, 16},
     12,
     {4, 3, 0, 6},
     {10, 10, 0, 1},
     {4, 9, 0, 10},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX428 with an odd width at an odd start: padded by one",
     Imx428(true),
     {3, 0, 9, 8},
     1,
     1,
     false,
     {0, 16, 0, 8},
     12,
     {3, 4, 0, 0},
     {10, 8, 1, 1},
     {3, 9, 0, 8},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX428 without alignY keeps the rows as requested",
     Imx428(false),
     {3, 5, 10, 10},
     1,
     1,
     false,
     {0, 16, 5, 10},
     12,
     {3, 3, 0, 0},
     {12, 10, 1, 0},
     {3, 10, 5, 10},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX428 packed: row words downloaded, no column edges",
     Imx428(true),
     {3, 5, 10, 10},
     1,
     1,
     true,
     {0, 16, 0, 16},
     12,
     {0, 0, 5, 1},
     {12, 10, 1, 0},
     {3, 10, 5, 10},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX249 half: the sensor is asked for twice the request, binned 2 x 2 by averaging",
     Imx428(false, true, 1920, 1200),
     {10, 20, 100, 100},
     1,
     1,
     false,
     {16, 208, 40, 200},
     156,
     {4, 4, 0, 0},
     {200, 200, 0, 0},
     {20, 200, 40, 200},
     2,
     2,
     4.0,
     true,
     false,
     1},
    {"IMX249 half at bin 2: the sensor bins are doubled",
     Imx428(false, true, 1920, 1200),
     {0, 0, 64, 32},
     2,
     2,
     false,
     {0, 128, 0, 64},
     96,
     {0, 0, 0, 0},
     {128, 64, 0, 0},
     {0, 128, 0, 64},
     4,
     4,
     4.0,
     true,
     false,
     1},
    {"IMX455 at 20: window 32 wide 112, 4 and 8 dropped, rows in pairs",
     Imx455(),
     {20, 3, 100, 10},
     1,
     1,
     false,
     {32, 112, 2, 12},
     84,
     {4, 8, 1, 1},
     {100, 10, 0, 0},
     {20, 100, 3, 10},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX455 at an odd start: two extra columns",
     Imx455(),
     {3, 0, 10, 4},
     1,
     1,
     false,
     {16, 16, 0, 4},
     12,
     {3, 3, 0, 0},
     {12, 4, 1, 0},
     {3, 10, 0, 4},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"IMX455 ignores packing",
     Imx455(),
     {3, 0, 10, 4},
     1,
     1,
     true,
     {16, 16, 0, 4},
     12,
     {3, 3, 0, 0},
     {12, 4, 1, 0},
     {3, 10, 0, 4},
     1,
     1,
     1.0,
     true,
     false,
     1},
    {"E2V passes the request through",
     E2v(),
     {7, 9, 33, 21},
     2,
     3,
     false,
     {7, 33, 9, 21},
     0,
     {0, 0, 0, 0},
     {33, 21, 0, 0},
     {7, 33, 9, 21},
     2,
     3,
     1.0,
     true,
     false,
     0},
};

TEST(PixelCorrectorTest, EachCorrectorMapsTheRequestToItsWindowEdgesDownloadAndImage)
{
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.name);
        auto corrector = row.make();
        VexaCameraExposureDetails details(row.request.a, row.request.b, row.request.c,
                                          row.request.d, row.xBin, row.yBin);
        Quad send{}, ignore{}, image{};
        int rowWords = 0;
        corrector->GetCorrectedPixelsToSend(&details, row.packed, send.a, send.b, send.c, send.d,
                                            rowWords);
        EXPECT_EQ(send, row.send);
        EXPECT_EQ(rowWords, row.rowWords);
        // The result is true even when the four edges are zero, as for E2V, so it does not tell
        // whether there is anything to drop.
        EXPECT_TRUE(corrector->NeedIgnorePixels(&details, row.packed, ignore.a, ignore.b, ignore.c,
                                                ignore.d));
        EXPECT_EQ(ignore, row.ignore);
        // Pelda writes only the width and height here, so a caller has to preset the two flags.
        Quad download{0, 0, Untouched, Untouched};
        corrector->GetCorrectedPixelsToDownload(&details, row.packed, download.a, download.b,
                                                download.c, download.d);
        EXPECT_EQ(download, row.download);
        corrector->GetCorrectedImageSizeIfForced(&details, image.a, image.b, image.c, image.d);
        EXPECT_EQ(image, row.image);
        int bx = 0, by = 0;
        EXPECT_TRUE(corrector->GetBinningFactor(&details, bx, by));
        EXPECT_EQ(bx, row.binX);
        EXPECT_EQ(by, row.binY);
        EXPECT_EQ(corrector->GetBinningDivisor(&details), row.divisor);
        bool onSensor = false;
        uint16_t factor = 0;
        EXPECT_EQ(corrector->NeedSetBinning(&details, onSensor, factor), row.setBinning);
        EXPECT_EQ(onSensor, row.onSensor);
        EXPECT_EQ(factor, row.factor);
        // The short form is false for each row, including those where the long form above returns
        // true.
        EXPECT_FALSE(corrector->NeedSetBinning(&details));
    }
}

TEST(PixelCorrectorTest, TheE2VCorrectorLeavesTheBinningOutputsAsTheCallerPresetThem)
{
    ExposureThreadFX3PixelCorrectorE2V corrector(528, 528, true);
    VexaCameraExposureDetails details(0, 0, 528, 528, 1, 1);
    // Presets other than false and 0, so that a write by the corrector would show.
    bool onSensor = true;
    uint16_t factor = 5;
    EXPECT_TRUE(corrector.NeedSetBinning(&details, onSensor, factor));
    EXPECT_TRUE(onSensor);
    EXPECT_EQ(factor, 5);
    // The non-virtual form presets false and 0, so the registers are written off.
    EXPECT_FALSE(corrector.NeedSetBinning(&details));
}

// Every window covers the subframe: the kept columns are exactly the requested ones, for odd
// and even starts and widths on the column-aligned correctors.
TEST(PixelCorrectorTest, WindowMinusEdgesIsTheRequestForEveryStartAndWidth)
{
    const struct
    {
        const char* name;
        Make make;
        int xOffset;
    } kinds[] = {{"Pelda", Pelda(), 64}, {"IMX428", Imx428(true), 0}, {"IMX455", Imx455(), 16}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto corrector = kind.make();
        // Starts 0 to 19 and widths 1 to 39 cross several block borders and mix odd with even. The
        // same values serve as the y request, but the rows are not checked.
        for (int xs = 0; xs < 20; ++xs) {
            for (int xn = 1; xn < 40; ++xn) {
                VexaCameraExposureDetails details(xs, xs, xn, xn, 1, 1);
                int x, w, y, h, rw, l, r, t, b;
                // Asked for unpacked data, because Pelda and IMX428 report no column edges for
                // packed data and the sums below need them.
                corrector->GetCorrectedPixelsToSend(&details, false, x, w, y, h, rw);
                corrector->NeedIgnorePixels(&details, false, l, r, t, b);
                // For xs = 5 and xn = 10 on Pelda, 64 + 5 = 5 + 64 and 16 - 5 - 1 = 10. Together
                // the two checks also fix the right edge.
                ASSERT_EQ(x + l, xs + kind.xOffset) << xs << " " << xn;
                ASSERT_EQ(w - l - r, xn) << xs << " " << xn;
            }
        }
    }
}

}   // namespace
