/*
 * Downloads one row of pixels through fake devices and checks what ends up in the image buffer,
 * which depends on the camera type and the exposure fields. DownloadRow builds the control, starts
 * the exposure, queues the raw bytes and runs the download. The test then reads the buffer of that
 * same control and compares it with values worked out by hand or by a plain loop.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IExposureResult.h"
#include "support/exposure/Fx2ExposureFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;

namespace {

// count is in pixels, not bytes, and must not exceed what the buffer holds.
std::vector<uint16_t> PixelsOf(const VexaCore::IImageBuffer* buffer, size_t count)
{
    const uint16_t* pixels = buffer->Pixels();
    return std::vector<uint16_t>(pixels, pixels + count);
}

}   // namespace

class PixelTransform : public Fx2ExposureFixture
{
protected:
    // Downloads one row of width pixels on the family, served as bytes; answers the result.
    bool DownloadRow(VexaCameraType type, ExposureFields fields, const std::vector<uint8_t>& bytes)
    {
        // fields is this call's own copy, so the pointer given to InitExposure is good only until
        // the return; the download has to run in here too.
        Make(type);
        Control().InitExposure(&fields, 0.1f);
        ServeBytes(bytes);
        return Control().DownloadExposure(&info)->Success();
    }
};

TEST_F(PixelTransform, EveryEightBitValueFillsBothHalvesOfItsPixel)
{
    ExposureFields fields = ExposureFields::Whole(256, 1);
    fields.eightBit = true;
    std::vector<uint8_t> bytes(256);
    for (int b = 0; b < 256; ++b)
        bytes[static_cast<size_t>(b)] = static_cast<uint8_t>(b);

    ASSERT_TRUE(DownloadRow(VexaCameraType::CameraTypeZelk, fields, bytes));

    EXPECT_EQ(BytesGot(), 256) << "one byte a pixel arrives";
    std::vector<uint16_t> expected(256);
    // 0x12 becomes 0x1212, so 0 stays 0 and 255 reaches the full 65535.
    for (int b = 0; b < 256; ++b)
        expected[static_cast<size_t>(b)] = static_cast<uint16_t>(b << 8 | b);
    EXPECT_EQ(PixelsOf(Control().GetImageBuffer(), 256), expected);
}

TEST_F(PixelTransform, OversampledTriplesBecomeTheirIntegerMeans)
{
    // Means round down: 61 / 3 gives 20 and 301 / 3 gives 100. The first and fourth sums, 196605
    // and 65536, do not fit in 16 bits.
    const std::vector<std::vector<uint16_t>> triples = {
        {65535, 65535, 65535}, {0, 1, 2}, {10, 20, 31}, {65535, 0, 1}, {100, 100, 101}};
    ExposureFields fields = ExposureFields::Whole(static_cast<int>(triples.size()), 1);
    fields.overSampled = true;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> expected;
    for (const auto& t : triples) {
        uint64_t sum = 0;
        for (uint16_t s : t) {
            // Each sample goes out low byte first, so a pixel takes six bytes.
            bytes.push_back(static_cast<uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<uint8_t>(s >> 8));
            sum += s;
        }
        expected.push_back(static_cast<uint16_t>(sum / 3));
    }

    ASSERT_TRUE(DownloadRow(VexaCameraType::CameraTypeZelk, fields, bytes));

    EXPECT_EQ(PixelsOf(Control().GetImageBuffer(), triples.size()), expected);
    EXPECT_EQ(expected.front(), 65535) << "a 16-bit sum would wrap";
}

TEST_F(PixelTransform, SonySciDropsItsTwoLeadBytesAndKeepsTheLastTwo)
{
    ExposureFields fields = ExposureFields::Whole(6, 1);
    // Six pixels take 12 bytes; without the lead pair only ten are left to fill them.
    const std::vector<uint8_t> bytes = {0xA5, 0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    ASSERT_TRUE(DownloadRow(VexaCameraType::CameraTypeSonySci, fields, bytes));

    const uint8_t* got = Control().GetImageBuffer()->Bytes();
    // The last two bytes keep what the buffer held: here the last two that arrived.
    EXPECT_EQ(std::vector<uint8_t>(got, got + 12),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 10}));
}

TEST_F(PixelTransform, SciCamKeepsItsBytesAsTheyCame)
{
    ExposureFields fields = ExposureFields::Whole(2, 1);
    ASSERT_TRUE(DownloadRow(VexaCameraType::CameraTypeSciCam, fields, {0xA5, 0x5A, 1, 2}));
    // The first byte is the low half of a pixel, so 0xA5, 0x5A reads as 0x5AA5.
    EXPECT_EQ(PixelsOf(Control().GetImageBuffer(), 2), (std::vector<uint16_t>{0x5AA5, 0x0201}));
}
