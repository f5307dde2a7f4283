/*
 * Checks a 16-character code that is computed from an image's central third and hidden in the
 * lowest bits of its first 128 pixels. The checks build up from the CRC, through the CRC of the
 * central block and the text of the code, to stamping and verifying whole images. Stamping must
 * not alter what the code is computed from, so the central block has to start at pixel 128 or
 * later. A process-wide switch governs computing and stamping but not verifying, and tests that
 * change it restore it through a guard.
 */
#include "exposure/fixups/ImageSignature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/exposure/FixupReferences.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

using Image = std::vector<uint16_t>;

// Fills the image row by row with x running fastest, so pixel (x, y) lies at y * width + x. Values
// are cut to 16 bits.
template <class F>
Image Make(int width, int height, F value)
{
    Image image;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.push_back(static_cast<uint16_t>(value(x, y)));
    return image;
}

Image Grid48()
{
    // The largest value is 47 + 47000 = 47047, so nothing wraps and all pixels differ.
    return Make(48, 48, [](int x, int y) { return x + 1000 * y; });
}

Image Grid50x40()
{
    return Make(50, 40, [](int x, int y) { return 7 * x + 131 * y; });
}

std::string Code(const Image& image, int width, int height)
{
    char out[17];
    // The filler leaves no zero byte in the buffer, so the terminator after the 16 characters has
    // to come from the computation itself.
    std::memset(out, '#', sizeof out);
    if (!ComputeImageSignature(image.data(), width, height, out))
        return "(none)";
    return std::string(out);
}

// Restores the process-wide switch when the test ends.
class SwitchGuard
{
public:
    SwitchGuard() : was_(ImageSignatureEnabled()) {}
    // Runs on early returns too, so a failed ASSERT cannot leave the switch changed for later
    // tests.
    ~SwitchGuard() { SetImageSignatureEnabled(was_); }

private:
    bool was_;
};

}   // namespace

TEST(ImageSignature, TheCrcIsCcittFalse)
{
    const std::string check = "123456789";
    EXPECT_EQ(ImageSignatureCrc(reinterpret_cast<const unsigned char*>(check.data()), check.size()),
              0x29B1);
    // Empty input returns the start value, which is also what makes the continued form below work
    // for a first half of no bytes.
    EXPECT_EQ(ImageSignatureCrc(nullptr, 0), 0xFFFF);
    // The eight-byte steps against the bit-by-bit form, at every tail length and continued.
    std::mt19937 random(3);
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 1000u, 4099u}) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        SCOPED_TRACE(n);
        EXPECT_EQ(ImageSignatureCrc(bytes.data(), n), ReferenceCrc(bytes));
        // The first half's CRC is passed as the start value for the second. For 1000 bytes the cut
        // falls at 500, which is not a multiple of eight, so the steps need not line up with those
        // of a single run.
        const size_t half = n / 2;
        EXPECT_EQ(
            ImageSignatureCrc(bytes.data() + half, n - half, ImageSignatureCrc(bytes.data(), half)),
            ReferenceCrc(bytes));
    }
}

TEST(ImageSignature, TheCentralThirdIsCheckedRowByRowLowByteFirst)
{
    EXPECT_EQ(ImageSignatureCentralCrc(Grid48().data(), 48, 48), 0x67B9);
    EXPECT_EQ(ImageSignatureCentralCrc(Grid50x40().data(), 50, 40), 0x71E1);
    // The same from its bytes, gathered by hand.
    const Image grid = Grid50x40();
    std::vector<uint8_t> bytes;
    // The bounds are whole thirds: 40 / 3 = 13 and 50 / 3 = 16, giving rows 13 to 25 and columns
    // 16 to 31, or 208 pixels and 416 bytes.
    for (int y = 13; y < 26; ++y)
        for (int x = 16; x < 32; ++x) {
            const uint16_t v = grid[static_cast<size_t>(y * 50 + x)];
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
    EXPECT_EQ(ReferenceCrc(bytes), 0x71E1);
    // A null image yields the CRC's start value, the same as no bytes at all.
    EXPECT_EQ(ImageSignatureCentralCrc(nullptr, 48, 48), 0xFFFF);
}

TEST(ImageSignature, GoldenCodesFreezeTheMixingAndTheAlphabet)
{
    SwitchGuard guard;
    SetImageSignatureEnabled(true);
    EXPECT_EQ(Code(Grid48(), 48, 48), "T2imvRgyouOCa+JC");
    EXPECT_EQ(Code(Grid50x40(), 50, 40), "JABFdznzN1Fc/yN5");

    Image stamped = Grid48();
    StampImageSignature(stamped.data(), 48, 48);
    // The first 16 pixels were 0 to 15, and each character takes eight of them, lowest bit first.
    // 'T' is 0x54, so its bits 0, 0, 1, 0, 1, 0, 1, 0 replace the lowest bits of 0 to 7 and give
    // 0, 0, 3, 2, 5, 4, 7, 6.
    EXPECT_EQ(Image(stamped.begin(), stamped.begin() + 16),
              (Image{0, 0, 3, 2, 5, 4, 7, 6, 8, 9, 10, 10, 13, 13, 14, 14}));
}

TEST(ImageSignature, AStampedImageVerifiesUntilItsCentralThirdChanges)
{
    SwitchGuard guard;
    SetImageSignatureEnabled(true);
    const Image original = Grid48();
    Image stamped = original;
    StampImageSignature(stamped.data(), 48, 48);
    EXPECT_TRUE(VerifyImageSignature(stamped.data(), 48, 48));
    EXPECT_FALSE(VerifyImageSignature(original.data(), 48, 48));
    // Only the lowest bits of the first 128 pixels change.
    for (size_t i = 0; i < original.size(); ++i) {
        // Setting the lowest bit on both sides hides the one bit that stamping may change.
        if (i < 128)
            ASSERT_EQ(stamped[i] | 1, original[i] | 1) << i;
        else
            ASSERT_EQ(stamped[i], original[i]) << i;
    }
    // Stamping again changes nothing.
    Image twice = stamped;
    // The block starts at 16 * 48 + 16 = 784, past the code pixels, so the second stamp computes
    // the same code and writes the same bits.
    StampImageSignature(twice.data(), 48, 48);
    EXPECT_EQ(twice, stamped);

    // A flipped bit inside the central third (rows 16 ... 31, columns 16 ... 31) breaks it.
    Image flipped = stamped;
    flipped[20 * 48 + 25] ^= 0x0100;
    EXPECT_FALSE(VerifyImageSignature(flipped.data(), 48, 48));
    // Changes elsewhere keep the code: around the block, in the last row, and the upper bits
    // of a code pixel.
    Image elsewhere = stamped;
    for (int index : {20 * 48 + 32, 20 * 48 + 15, 47 * 48 + 3, 15 * 48 + 20, 32 * 48 + 20})
        elsewhere[static_cast<size_t>(index)] ^= 0x5555;
    // Pixel 47 carries a code bit. The mask 0x5554 has its lowest bit clear, so that bit survives.
    elsewhere[47] ^= 0x5554;
    EXPECT_TRUE(VerifyImageSignature(elsewhere.data(), 48, 48));
    Image other = original;
    other[47 * 48 + 47] = 9;
    EXPECT_EQ(Code(other, 48, 48), Code(original, 48, 48));
    // The switch does not matter to a check.
    SetImageSignatureEnabled(false);
    EXPECT_TRUE(VerifyImageSignature(stamped.data(), 48, 48));
}

TEST(ImageSignature, ImagesThatCannotCarryACodeOrAreBlankAreNotStamped)
{
    SwitchGuard guard;
    struct Row
    {
        const char* name;
        int width;
        int height;
        Image image;
        bool enabled;
        bool stamped;
    };
    Image oneOutside(48 * 48, 500);
    oneOutside[47 * 48 + 47] = 501;   // neither in the first 128 pixels nor in the block
    Image oneInCode(48 * 48, 500);
    oneInCode[100] = 501;
    Image oneInBlock(48 * 48, 500);
    oneInBlock[20 * 48 + 20] = 501;
    // The block starts at (height / 3) * width + width / 3: 4 * 12 + 4 = 52 for 12 x 12 and 4 * 30
    // + 10 = 130 for 30 x 12. Only starts from 128 on leave room for the code. An image also
    // counts as blank when the code pixels and the block together hold a single value, whatever
    // lies elsewhere.
    const std::vector<Row> rows = {
        {"switch off", 48, 48, Grid48(), false, false},
        {"uniform", 48, 48, Image(48 * 48, 500), true, false},
        {"uniform but one pixel outside both regions", 48, 48, oneOutside, true, false},
        {"one pixel of the code region differs", 48, 48, oneInCode, true, true},
        {"one pixel of the block differs", 48, 48, oneInBlock, true, true},
        {"12 x 12: the block starts at 52", 12, 12,
         Make(12, 12, [](int x, int y) { return x * y; }), true, false},
        {"128 x 2: at 42", 128, 2, Make(128, 2, [](int x, int y) { return x + y; }), true, false},
        {"30 x 12: at 130", 30, 12, Make(30, 12, [](int x, int y) { return x + 30 * y; }), true,
         true},
        {"384 x 1: a block of no rows at 128", 384, 1, Make(384, 1, [](int x, int) { return x; }),
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetImageSignatureEnabled(row.enabled);
        EXPECT_EQ(ImageSignatureEnabled(), row.enabled);
        Image image = row.image;
        StampImageSignature(image.data(), row.width, row.height);
        // Stamping may leave an image as it is when its lowest bits already match, so either a
        // change or a valid code counts as stamped. A row that expects no stamp needs both to
        // fail.
        EXPECT_EQ(image != row.image || VerifyImageSignature(image.data(), row.width, row.height),
                  row.stamped);
        EXPECT_EQ(Code(row.image, row.width, row.height) != "(none)", row.stamped);
    }
    // With the switch on, the calls below are turned away because of their arguments and not
    // because of the switch.
    SetImageSignatureEnabled(true);
    StampImageSignature(nullptr, 48, 48);
    char out[17] = {};
    EXPECT_FALSE(ComputeImageSignature(nullptr, 48, 48, out));
    EXPECT_FALSE(VerifyImageSignature(nullptr, 48, 48));
    // A single constant pixel backs these calls, so a write for zero or negative dimensions would
    // be out of place even at index 0.
    const uint16_t none = 0;
    StampImageSignature(const_cast<uint16_t*>(&none), 384, 0);
    StampImageSignature(const_cast<uint16_t*>(&none), -384, 3);
    EXPECT_FALSE(VerifyImageSignature(&none, 384, 0));
}
