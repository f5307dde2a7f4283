/*
 * Builds FX3 boot images in memory and passes each to two judges: the generator's CheckFx3Image,
 * which throws when it refuses, and the library's FX3ImageFile, which reports through IsValid. The
 * parameterised test compares both with an expected verdict for sections at the edges of the
 * memory regions. A last test does the same for the generator's own placeholder image, first
 * intact and then with a damaged checksum.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ImageSet.h"
#include "device/firmware/FX3ImageFile.h"

using ImageGen::Bytes;
using ImageGen::CheckFx3Image;
using ImageGen::ImageError;
using VexaCore::FX3ImageFile;

namespace {

// Appends the word low byte first, whatever the host's byte order: 0x01000193 is stored as 93 01
// 00 01.
void PutWord(Bytes& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// An executable "CY" image with one section of `words` words at `address` and a good checksum.
Bytes ImageWithSection(uint32_t address, uint32_t words)
{
    Bytes out{'C', 'Y', 0x1C, 0xB0};
    // Each section starts with its length, counted in words rather than bytes, followed by its
    // load address and data.
    PutWord(out, words);
    PutWord(out, address);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t word = 0x01000193u * (i + 1);
        PutWord(out, word);
        // The checksum covers the data words only and wraps modulo 2^32, as unsigned arithmetic
        // does.
        sum += word;
    }
    // A length of zero stands where another section would start and ends the list; the word after
    // it is then read as the entry address.
    PutWord(out, 0);
    PutWord(out, address);   // the entry
    PutWord(out, sum);
    return out;
}

bool GeneratorAccepts(const Bytes& image)
{
    try {
        // Only ImageError counts as a refusal. Any other exception escapes and fails the test
        // instead of passing for a verdict.
        CheckFx3Image(image);
        return true;
    } catch (const ImageError&) {
        return false;
    }
}

bool LibraryAccepts(const Bytes& image)
{
    FX3ImageFile parsed(image.data(), static_cast<int>(image.size()));
    return parsed.IsValid();
}

struct SectionCase
{
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits or underscores.
    const char* name;
    uint32_t address;
    uint32_t words;
    bool fits;
};

// GoogleTest finds this overload by argument type and uses it to describe a failing case; without
// it the struct would be printed as raw bytes.
void PrintTo(const SectionCase& c, std::ostream* os)
{
    *os << c.words << " words at 0x" << std::hex << c.address;
}

class Fx3ImageSections : public ::testing::TestWithParam<SectionCase>
{};

// The generator refuses a real boot image exactly when the library could not load it: both take
// the region from the top four address bits and the offset from the low 28, so a section in
// any of the addresses that share a region (1 to 3, 4 to 13) is judged alike.
TEST_P(Fx3ImageSections, TheGeneratorAcceptsASectionExactlyWhenTheLibraryLoadsIt)
{
    const SectionCase& c = GetParam();
    const Bytes image = ImageWithSection(c.address, c.words);
    EXPECT_EQ(LibraryAccepts(image), c.fits);
    EXPECT_EQ(GeneratorAccepts(image), c.fits);
}

// The paired cases sit on a region's last bytes. Four words at 0xFFF0 end at 0xFFF0 + 16 =
// 0x10000, exactly the limit of region 0, and a fifth word crosses it. Region 3 ends the same way
// at offset 0x2000, region 13 at 0x80000 and region 15 at 0x8000.
INSTANTIATE_TEST_SUITE_P(ImageGen, Fx3ImageSections,
                         ::testing::Values(SectionCase{"Region0", 0x00000100u, 16, true},
                                           SectionCase{"Region0ToItsEnd", 0x0000FFF0u, 4, true},
                                           SectionCase{"Region0PastItsEnd", 0x0000FFF0u, 5, false},
                                           SectionCase{"Region1", 0x10000100u, 16, true},
                                           SectionCase{"Region2", 0x20000100u, 16, true},
                                           SectionCase{"Region3ToItsEnd", 0x30001FF0u, 4, true},
                                           SectionCase{"Region3PastItsEnd", 0x30001FF0u, 5, false},
                                           SectionCase{"Region4", 0x40003000u, 16, true},
                                           SectionCase{"Region5", 0x50003000u, 16, true},
                                           SectionCase{"Region13ToItsEnd", 0xD007FFF0u, 4, true},
                                           SectionCase{"Region13PastItsEnd", 0xD007FFF0u, 5, false},
                                           SectionCase{"Region4HighOffset", 0x4FFF0000u, 4, false},
                                           SectionCase{"Region14", 0xE0000100u, 16, true},
                                           SectionCase{"Region15ToItsEnd", 0xF0007FF0u, 4, true},
                                           SectionCase{"Region15PastItsEnd", 0xF0007FF0u, 5,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageGenFx3, ThePlaceholderPassesItsOwnCheckAndTheLibrary)
{
    const Bytes placeholder = ImageGen::MakeFx3Image();
    EXPECT_TRUE(GeneratorAccepts(placeholder));
    EXPECT_TRUE(LibraryAccepts(placeholder));

    Bytes broken = placeholder;
    // Flipping one bit of the stored sum leaves the sections well formed, so the refusals below
    // can only come from comparing checksums.
    broken[broken.size() - 1] ^= 0x01;   // the checksum
    EXPECT_FALSE(GeneratorAccepts(broken));
    EXPECT_FALSE(LibraryAccepts(broken));
}

}   // namespace
