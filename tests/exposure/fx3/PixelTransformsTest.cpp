/*
 * Checks the in-place passes that turn a raw readout buffer into an image: unpacking 12-bit
 * pixels, dropping edge columns and binning. The first tests pin down single cases with values
 * worked out by hand. The random test then compares each pass with a separate reference function
 * over many frame sizes. The last test packs a window itself, runs the whole chain with a
 * corrector and expects the cropped and binned result.
 */
#include "exposure/fx3/ExposureThreadFX3PixelTransforms.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorVexaPelda.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/exposure/Fx3ReadoutReference.h"

using namespace VexaCore;
using VexaTest::ReferenceBin;
using VexaTest::ReferenceCrop;
using VexaTest::ReferenceUnpack;

namespace {

using Pixels = std::vector<uint16_t>;

TEST(PixelTransformsTest, ATripleUnpacksToFourTwelveBitPixelsScaledOnRequest)
{
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "12-bit");
        // Three words hold four pixels, lowest bits first. 0x123 is the low 12 bits of 0x0123;
        // 0x670 is its top digit 0 with the 67 of 0x4567 above it; 0xB45 is the 45 with the B of
        // 0x89AB above it; 0x89A is the rest. The fourth word is room for the fourth pixel.
        Pixels buffer = {0x0123, 0x4567, 0x89AB, 0xFFFF};
        const int first = ExposureThreadFX3PixelTransforms::Unpack(buffer.data(), 3, 4, scale);
        EXPECT_EQ(first, 0);
        const Pixels expected =
            scale ? Pixels{0x1230, 0x6700, 0xB450, 0x89A0} : Pixels{0x123, 0x670, 0xB45, 0x89A};
        EXPECT_EQ(buffer, expected);
    }
}

TEST(PixelTransformsTest, AZeroTripleGivesNoPixelsAndTheRemainderOfAWordCountIsUnread)
{
    const struct
    {
        const char* name;
        Pixels words;
        int count;
        Pixels expected;
        // Index of the first pixel written. Both rows deliver four pixels into a frame of eight;
        // they land at 4 to 7, and the words before them keep their old contents.
        int first;
    } rows[] = {
        {"a zero triple is skipped: the data ends up at the frame's end",
         {0x0123, 0x4567, 0x89AB, 0, 0, 0, 0x7777, 0x8888},
         6,
         {0x0123, 0x4567, 0x89AB, 0, 0x123, 0x670, 0xB45, 0x89A},
         4},
        {"3k + 2 words leave the last two unread",
         {0x0123, 0x4567, 0x89AB, 0xAAAA, 0xBBBB, 0, 0, 0},
         5,
         {0x0123, 0x4567, 0x89AB, 0xAAAA, 0x123, 0x670, 0xB45, 0x89A},
         4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pixels buffer = row.words;
        EXPECT_EQ(ExposureThreadFX3PixelTransforms::Unpack(buffer.data(), row.count, 8, false),
                  row.first);
        EXPECT_EQ(buffer, row.expected);
    }
}

TEST(PixelTransformsTest, UnpackingNeverWritesBeyondTheFrameWhateverTheWordCount)
{
    // Twelve words would give sixteen pixels; the frame holds eight.
    Pixels buffer(12, 0x1111);
    buffer.push_back(0xBEEF);
    ExposureThreadFX3PixelTransforms::Unpack(buffer.data(), 12, 8, false);
    EXPECT_EQ(buffer[12], 0xBEEF);
    // A triple of 0x1111 words gives four pixels of 0x111, so the result is the same whichever
    // triples fill the frame.
    EXPECT_EQ(ReferenceUnpack(Pixels(12, 0x1111), 8, false),
              Pixels(buffer.begin(), buffer.begin() + 8));
}

TEST(PixelTransformsTest, AFullScaleHalfSizeBinStaysFullScale)
{
    const struct
    {
        const char* name;
        Pixels block;
        uint16_t expected;
    } rows[] = {
        {"four full-scale pixels stay full scale", {65535, 65535, 65535, 65535}, 65535},
        {"a sum within range is its rounded quarter", {1, 2, 3, 4}, 3},
        {"halves round away from zero", {1, 1, 0, 0}, 1},
        {"below a half rounds down", {1, 0, 0, 0}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pixels buffer = row.block;
        // The sixth and seventh arguments are the width and the width times the y bin, here 2 and
        // 4. Dividing has to come before limiting: 4 * 65535 / 4 is 65535, while limiting the sum
        // first would give about 16384.
        ExposureThreadFX3PixelTransforms::Bin(buffer.data(), 2, 2, 2, 2, 2, 4, 4.0);
        EXPECT_EQ(buffer[0], row.expected);
    }
}

TEST(PixelTransformsTest, SummingBinsLimitToFullScale)
{
    Pixels buffer = {40000, 40000, 1, 2};
    // 40000 + 40000 is 80000, which does not fit 16 bits; without the limit it would wrap to
    // 14464.
    ExposureThreadFX3PixelTransforms::Bin(buffer.data(), 4, 1, 2, 1, 4, 4, 1.0);
    EXPECT_EQ(buffer[0], 65535);
    EXPECT_EQ(buffer[1], 3);
}

// The value max is included. A seed fixes the generator, but another standard library may map its
// numbers differently, so a failing round may not repeat there.
Pixels Random(size_t n, std::mt19937& rng, int max = 65535)
{
    std::uniform_int_distribution<int> value(0, max);
    Pixels p(n);
    for (auto& v : p)
        v = static_cast<uint16_t>(value(rng));
    return p;
}

TEST(PixelTransformsTest, EveryInPlacePassEqualsAPlainReferenceOnRandomOddFrames)
{
    std::mt19937 rng(428);
    std::uniform_int_distribution<int> size(1, 41);
    std::uniform_int_distribution<int> bin(1, 4);
    for (int round = 0; round < 200; ++round) {
        // The width is forced odd, from 1 to 41, so bins of 2 and 4 leave columns over. A frame
        // smaller than its bin has no output and is skipped below.
        const int w = size(rng) | 1, h = size(rng);
        const int bx = bin(rng), by = bin(rng);
        if (w / bx == 0 || h / by == 0)
            continue;
        SCOPED_TRACE(::testing::Message() << w << " x " << h << " bin " << bx << " x " << by);
        const Pixels frame = Random(static_cast<size_t>(w) * h, rng);
        for (double divisor : {1.0, 4.0}) {
            Pixels buffer = frame;
            ExposureThreadFX3PixelTransforms::Bin(buffer.data(), w, h, bx, by, w, w * by, divisor);
            // The binned image is packed at the front of the buffer without the leftover columns
            // and rows: 5 columns at bin 2 give 2.
            buffer.resize(static_cast<size_t>(w / bx) * (h / by));
            ASSERT_EQ(buffer, ReferenceBin(frame, w, h, bx, by, divisor));
        }
        const int offset = w > 2 ? 1 : 0, kept = w - 2 * offset;
        Pixels cropped = frame;
        ExposureThreadFX3PixelTransforms::CropRows(cropped.data(), h, w, kept, offset);
        cropped.resize(static_cast<size_t>(kept) * h);
        ASSERT_EQ(cropped, ReferenceCrop(frame, w, offset, 0, kept, h));

        // Whole triples whose pixels fit the frame: 5 x 3 = 15 pixels give 9 words, which open out
        // to 12 pixels.
        const int words = 3 * (w * h / 4);
        Pixels packed = Random(static_cast<size_t>(w) * h, rng);
        // Copied first, because unpacking overwrites the words.
        const Pixels packedWords(packed.begin(), packed.begin() + words);
        const Pixels expected = ReferenceUnpack(packedWords, 4 * (words / 3), false);
        ExposureThreadFX3PixelTransforms::Unpack(packed.data(), words, 4 * (words / 3), false);
        packed.resize(expected.size());
        ASSERT_EQ(packed, expected);
    }
}

// The whole packed chain on a Pelda window: 12-bit pixels packed as the FPGA sends them come
// back cropped to the request and summed into its bins.
TEST(PixelTransformsTest, UnpackAndCropGivesTheRequestedBinnedImage)
{
    std::mt19937 rng(64);
    ExposureThreadFX3PixelCorrectorVexaPelda pelda(false);
    ExposureThreadFX3PixelCorrectorSonyIMX428 imx249(1920, 1200, false, true);
    const struct
    {
        const char* name;
        IExposureThreadFX3PixelCorrector* corrector;
        VexaCameraExposureDetails details;
        double divisor;
    } rows[] = {
        {"Pelda at an odd start", &pelda, {5, 0, 10, 6, 1, 1}, 1.0},
        {"Pelda binned 2 x 3", &pelda, {3, 0, 20, 9, 2, 3}, 1.0},
        {"IMX249 half size", &imx249, {3, 0, 10, 6, 1, 1}, 4.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int x, sw, y, sh, rw, l, r, t, b;
        row.corrector->GetCorrectedPixelsToSend(&row.details, true, x, sw, y, sh, rw);
        // Asked as if unpacked, because Pelda reports no column edges for packed data and the
        // reference needs to know what to crop.
        row.corrector->NeedIgnorePixels(&row.details, false, l, r, t, b);
        int ix, iw, iy, ih, bx, by;
        row.corrector->GetCorrectedImageSizeIfForced(&row.details, ix, iw, iy, ih);
        row.corrector->GetBinningFactor(&row.details, bx, by);
        // The window, 12-bit and never zero, packed four pixels to three words.
        Pixels window = Random(static_cast<size_t>(sw) * ih, rng, 4094);
        for (auto& v : window)
            v = static_cast<uint16_t>(v + 1);
        Pixels buffer;
        // The reverse of Unpack: 0x123, 0x670, 0xB45 and 0x89A give 0x0123, 0x4567 and 0x89AB.
        for (size_t i = 0; i < window.size(); i += 4) {
            const unsigned p0 = window[i], p1 = window[i + 1], p2 = window[i + 2],
                           p3 = window[i + 3];
            buffer.push_back(static_cast<uint16_t>(p0 | (p1 & 0xF) << 12));
            buffer.push_back(static_cast<uint16_t>(p1 >> 4 | (p2 & 0xFF) << 8));
            buffer.push_back(static_cast<uint16_t>(p2 >> 8 | p3 << 4));
        }
        const int words = static_cast<int>(buffer.size());
        ASSERT_EQ(words, rw * ih);
        // Makes room for unpacking in place, which grows the data by a third.
        buffer.resize(window.size());
        ExposureThreadFX3PixelTransforms::UnpackAndCropPixels(row.corrector, &row.details,
                                                              buffer.data(), words, true);
        // The chain runs with scaling on, so the reference gets the same shift before it bins.
        // Shifting afterwards would differ once a sum reaches the limit of 65535.
        for (auto& v : window)
            v = static_cast<uint16_t>(v << 4);
        const Pixels expected =
            ReferenceBin(ReferenceCrop(window, sw, l, 0, iw, ih), iw, ih, bx, by, row.divisor);
        buffer.resize(expected.size());
        EXPECT_EQ(buffer, expected);
    }
}

}   // namespace
