/*
 * Checks the registry of built-in images and the formats of its placeholders. The first test goes
 * through the ids and the values just outside them. The others parse an image as its consumer
 * would: the FX2 table as hex records, the FX3 image as a chain of sections, and the parallel-bus
 * blocks as fixed-size byte arrays. Those shape tests skip themselves when a real image has been
 * built in, because the exact sizes and contents hold for placeholders only.
 */
#include "device/images/BuiltInImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using VexaCore::BuiltInImage;
using VexaCore::BuiltInImageId;
using VexaCore::BuiltInImages;

namespace {

BuiltInImage Image(BuiltInImageId id)
{
    return BuiltInImages::Get(id);
}

// Copies the bytes so that images can be compared by content and kept in a set. The image must be
// present, as its pointer is used unchecked.
std::vector<uint8_t> Bytes(const BuiltInImage& image)
{
    return std::vector<uint8_t>(image.data, image.data + image.length);
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the test running.
#define SKIP_UNLESS_PLACEHOLDER(id)                                                               \
    do {                                                                                          \
        if (!Image(id).placeholder)                                                               \
            GTEST_SKIP() << BuiltInImages::SourceFileName(id)                                     \
                         << " is a real image (VEXA_FIRMWARE_DIR); placeholder shapes not checked"; \
    } while (0)

// Reads little-endian: bytes FE FF FF EA give 0xEAFFFFFE. The casts come before the shifts so that
// a high top byte does not shift into the sign bit of an int.
uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads the two hex digits at the given position. When no digit stands there stoul throws, and the
// test fails.
unsigned Hex(const std::string& text, size_t at)
{
    return static_cast<unsigned>(std::stoul(text.substr(at, 2), nullptr, 16));
}

TEST(BuiltInImages, EveryImageIsPresentAndUnknownIdsGiveNothing)
{
    // Relies on the ids running from 0 to the count without gaps.
    for (int i = 0; i < VexaCore::BuiltInImageCount; ++i) {
        BuiltInImage image = Image(static_cast<BuiltInImageId>(i));
        EXPECT_NE(image.data, nullptr) << i;
        EXPECT_GT(image.length, 0) << i;
        EXPECT_STRNE(BuiltInImages::SourceFileName(static_cast<BuiltInImageId>(i)), "") << i;
    }
    EXPECT_STREQ(BuiltInImages::SourceFileName(BuiltInImageId::Fx2FirmwareTable), "fx2.hex");
    EXPECT_STREQ(BuiltInImages::SourceFileName(BuiltInImageId::Fx3BootImage), "fx3.img");
    EXPECT_STREQ(BuiltInImages::SourceFileName(BuiltInImageId::ParModeList7), "parmode_7.bin");
    // One below the first id, one past the last and one far off: each must give a null pointer,
    // length 0 and an empty name, never a neighbour's image.
    for (int bad : {-1, VexaCore::BuiltInImageCount, 1000}) {
        BuiltInImage image = Image(static_cast<BuiltInImageId>(bad));
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.length, 0);
        EXPECT_STREQ(BuiltInImages::SourceFileName(static_cast<BuiltInImageId>(bad)), "");
    }
    for (int bad : {-1, 10}) {
        EXPECT_EQ(BuiltInImages::ParModeListEntry(bad).data, nullptr);
        EXPECT_EQ(BuiltInImages::ParModeListEntry(bad).length, 0);
    }
    EXPECT_EQ(BuiltInImages::ParModeListEntry(4).data, Image(BuiltInImageId::ParModeList4).data);
}

// The table the FX2 loader parses: 767 fields of 40 bytes, lines 1-766 data records of at most
// 14 bytes with good checksums, line 767 the end record; 6,808 bytes, the last record at 0x1A94.
TEST(BuiltInImages, Fx2PlaceholderTableHasItsShape)
{
    SKIP_UNLESS_PLACEHOLDER(BuiltInImageId::Fx2FirmwareTable);
    BuiltInImage image = Image(BuiltInImageId::Fx2FirmwareTable);
    ASSERT_EQ(image.length, 767 * 40);
    unsigned highest = 0, highestCount = 0, maxEnd = 0;
    // One counter for each 16-bit address, so that two records writing the same byte are caught
    // whatever their order in the table.
    std::vector<int> covered(0x10000, 0);
    for (int line = 0; line < 767; ++line) {
        const char* field = reinterpret_cast<const char*>(image.data) + line * 40;
        // The bounded search keeps a field without a zero byte from running on into the next one.
        size_t len = strnlen(field, 40);
        ASSERT_LT(len, 40u) << "line " << line + 1 << " has no zero byte";
        for (size_t i = len; i < 40; ++i)
            ASSERT_EQ(field[i], 0) << "line " << line + 1;
        std::string text(field, len);
        ASSERT_EQ(text[0], ':');
        unsigned count = Hex(text, 1);
        // The 11 fixed characters are the colon, 2 for the count, 4 for the address, 2 for the
        // type and 2 for the checksum. A record of 14 bytes takes 11 + 28 = 39, which leaves one
        // place for the zero.
        ASSERT_EQ(len, 11 + 2 * count) << text;
        unsigned address = Hex(text, 3) * 256 + Hex(text, 5);
        unsigned type = Hex(text, 7);
        unsigned sum = 0;
        // Starts after the colon and includes the checksum, so a good record sums to 0 in its low
        // byte. For :0200000080FE80 that is 02 + 80 + FE + 80 = 0x200.
        for (size_t i = 1; i < len; i += 2)
            sum += Hex(text, i);
        EXPECT_EQ(sum & 0xFF, 0u) << text;
        // The end record has type 01 and no data, so it must leave the loop before the data record
        // checks.
        if (line == 766) {
            EXPECT_EQ(text, ":00000001FF");
            break;
        }
        ASSERT_EQ(type, 0u) << text;
        ASSERT_GE(count, 1u);
        ASSERT_LE(count, 14u);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(covered[address + i]++, 0) << "overlap at " << address + i;
        // With >= a record at address 0 also sets highestCount, although highest starts at 0.
        if (address >= highest) {
            highest = address;
            highestCount = count;
        }
        maxEnd = std::max(maxEnd, address + count);
    }
    EXPECT_EQ(highest, 0x1A94u);
    EXPECT_EQ(highestCount, 4u);
    // The record at 0x1A94, which is 6804, holds 4 bytes and so ends at 6808; no other record may
    // reach further.
    EXPECT_EQ(maxEnd, 6808u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data), 11 + 4), ":0200000080FE80");
}

// The FX3 boot image: 212,296 bytes, "CY" 0x1C 0xB0, five sections apart from each other, the
// entry at a word 0xEAFFFFFE and a checksum over all data words.
TEST(BuiltInImages, Fx3PlaceholderImageHasItsShape)
{
    SKIP_UNLESS_PLACEHOLDER(BuiltInImageId::Fx3BootImage);
    BuiltInImage image = Image(BuiltInImageId::Fx3BootImage);
    ASSERT_EQ(image.length, 212296);
    const uint8_t* p = image.data;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{'C', 'Y', 0x1C, 0xB0}));
    struct Section
    {
        uint32_t address, bytes;
    };
    std::vector<Section> sections;
    size_t at = 4;
    uint32_t sum = 0;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // address, word
    // Each section is a word count, an address and that many words. A count of 0 ends the chain
    // and has no address after it.
    for (;;) {
        uint32_t n = Word(p + at);
        at += 4;
        if (n == 0)
            break;
        uint32_t address = Word(p + at);
        at += 4;
        sections.push_back({address, 4 * n});
        for (uint32_t i = 0; i < n; ++i, at += 4) {
            // Only data words go into the sum, not counts or addresses; it wraps at 32 bits.
            sum += Word(p + at);
            words.emplace_back(address + 4 * i, Word(p + at));
        }
    }
    ASSERT_EQ(sections.size(), 5u);
    // These add up to 212240. With 4 signature bytes, 5 section headers of 8, the zero count, the
    // entry and the checksum the image comes to 212240 + 4 + 40 + 12 = 212296.
    const uint32_t sizes[] = {9088, 65536, 65536, 47096, 24984};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sections[i].bytes, sizes[i]);
        EXPECT_EQ(sections[i].address >> 28, i == 0 ? 0u : 4u);
        // Compares neighbours only when their top four address bits agree. The strict comparison
        // demands a gap: a section starting right where the last one ends fails.
        if (i > 0 && sections[i].address >> 28 == sections[i - 1].address >> 28) {
            EXPECT_GT(sections[i].address, sections[i - 1].address + sections[i - 1].bytes)
                << "sections " << i - 1 << " and " << i << " touch";
        }
    }
    uint32_t entry = Word(p + at);
    EXPECT_EQ(entry >> 28, 4u);
    bool entryWordFound = false;
    // The flag stays false when the entry address is not that of a loaded word, so an entry
    // outside the sections fails as well.
    for (auto& [address, word] : words)
        if (address == entry)
            entryWordFound = word == 0xEAFFFFFEu;
    EXPECT_TRUE(entryWordFound);
    EXPECT_EQ(Word(p + at + 4), sum);
    EXPECT_EQ(at + 8, static_cast<size_t>(image.length));
}

// Thirteen parallel-bus mode blocks, all different; list entries 0-3 of 172 bytes that differ
// only in bytes 0-1; the 152-byte blocks end in 8 zero bytes.
TEST(BuiltInImages, ParModePlaceholdersHaveTheirShapes)
{
    const int firstBlock = static_cast<int>(BuiltInImageId::ParModeInit);
    const int lastBlock = static_cast<int>(BuiltInImageId::ParModeList9);
    // All thirteen are checked before any is measured, so a single real block skips the whole
    // test.
    for (int i = firstBlock; i <= lastBlock; ++i)
        SKIP_UNLESS_PLACEHOLDER(static_cast<BuiltInImageId>(i));
    std::set<std::vector<uint8_t>> distinct;
    for (int i = firstBlock; i <= lastBlock; ++i) {
        BuiltInImage image = Image(static_cast<BuiltInImageId>(i));
        bool isLong = i >= static_cast<int>(BuiltInImageId::ParModeList0) &&
                      i <= static_cast<int>(BuiltInImageId::ParModeList3);
        ASSERT_EQ(image.length, isLong ? 172 : 152) << i;
        if (!isLong) {
            for (int b = 144; b < 152; ++b)
                EXPECT_EQ(image.data[b], 0) << i << " byte " << b;
        }
        distinct.insert(Bytes(image));
    }
    EXPECT_EQ(distinct.size(), 13u);
    std::vector<uint8_t> first = Bytes(BuiltInImages::ParModeListEntry(0));
    // Entries 1 to 3 are compared with entry 0 only. That they also differ from each other follows
    // from the set above: with equal tails, distinct blocks must differ in bytes 0-1.
    for (int e = 1; e < 4; ++e) {
        std::vector<uint8_t> other = Bytes(BuiltInImages::ParModeListEntry(e));
        EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 2),
                  std::vector<uint8_t>(other.begin(), other.begin() + 2));
        EXPECT_EQ(std::vector<uint8_t>(first.begin() + 2, first.end()),
                  std::vector<uint8_t>(other.begin() + 2, other.end()))
            << "entry " << e;
    }
}

} // namespace
