/*
 * Checks the five built-in FPGA bitstreams from two sides. One test compares each holder's pointer
 * and length with what the image registry gives for the same id; the other walks a placeholder
 * image byte by byte, from its header to its last word. Both are driven by one table of expected
 * values. The walk goes strictly forward: the header reader ends at the first data byte, and the
 * padding, bus-width and sync checks carry on from that offset.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/images/BuiltInImages.h"
#include "device/images/E2VFirmwareFile.h"
#include "device/images/SonyIMX428ECFirmwareFile.h"
#include "device/images/SonyIMX428FirmwareFile.h"
#include "device/images/SonyIMX455FirmwareFile.h"
#include "device/images/VexaPeldaFirmwareFile.h"

using VexaCore::BuiltInImage;
using VexaCore::BuiltInImageId;
using VexaCore::BuiltInImages;

namespace {

struct Bitstream
{
    // The id is the key to the registry; the two function pointers reach the same image through
    // its own holder class, so both routes can be compared.
    BuiltInImageId id;
    const unsigned char* (*bytes)();
    int (*length)();
    const char* sourceName;
    // Holds only for a placeholder. A real image may have another length, so the holder test
    // compares the two live lengths and leaves this one alone.
    int expectedLength;
    const char* design;
    const char* part;
};

const Bitstream Bitstreams[] = {
    {BuiltInImageId::BitstreamE2V, &VexaCore::E2VFirmwareFile::Bytes,
     &VexaCore::E2VFirmwareFile::NmrByte, "e2v.bit", 1263930, "vexa_placeholder_e2v",
     "7a35tcsg324"},
    {BuiltInImageId::BitstreamPelda, &VexaCore::VexaPeldaFirmwareFile::Bytes,
     &VexaCore::VexaPeldaFirmwareFile::NmrByte, "pelda.bit", 1122186, "vexa_placeholder_pelda",
     "7a15tcsg324"},
    {BuiltInImageId::BitstreamIMX428, &VexaCore::SonyIMX428FirmwareFile::Bytes,
     &VexaCore::SonyIMX428FirmwareFile::NmrByte, "imx428.bit", 1491209, "vexa_placeholder_imx428",
     "7a15tcsg324"},
    {BuiltInImageId::BitstreamIMX428EC, &VexaCore::SonyIMX428ECFirmwareFile::Bytes,
     &VexaCore::SonyIMX428ECFirmwareFile::NmrByte, "imx428ec.bit", 1461403,
     "vexa_placeholder_imx428ec", "7a15tcsg324"},
    {BuiltInImageId::BitstreamIMX455, &VexaCore::SonyIMX455FirmwareFile::Bytes,
     &VexaCore::SonyIMX455FirmwareFile::NmrByte, "imx455.bit", 3825899, "vexa_placeholder_imx455",
     "7a75tfgg676"},
};

// Reads the .bit header: key bytes, big-endian lengths, zero-terminated texts.
class HeaderReader
{
public:
    // Keeps the pointer without copying, so the image bytes must outlive the reader.
    explicit HeaderReader(const BuiltInImage& image) : data_(image.data), size_(image.length) {}

    size_t At() const { return at_; }
    // Reads big-endian and moves on: bytes 0x00 0x15 give 21. At the end of the data it stops
    // early and returns what it has so far.
    uint32_t Number(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes && at_ < size_; ++i)
            value = value << 8 | data_[at_++];
        return value;
    }
    // The text of field key, or "?" when the field is not there.
    std::string Field(char key)
    {
        // The key byte is consumed even when it does not match, so after a "?" the reader no
        // longer stands at a field start and later fields fail too.
        if (Number(1) != static_cast<uint8_t>(key))
            return "?";
        const uint32_t length = Number(2);
        // Length counts the closing zero, so 0 is invalid and would make length - 1 wrap round.
        // The end check comes before the last byte is read.
        if (length == 0 || at_ + length > size_ || data_[at_ + length - 1] != 0)
            return "?";
        std::string text(reinterpret_cast<const char*>(data_ + at_), length - 1);
        at_ += length;
        return text;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

}   // namespace

TEST(BuiltInBitstreams, HoldersAnswerTheirEmbeddedImage)
{
    for (const Bitstream& b : Bitstreams) {
        SCOPED_TRACE(b.sourceName);
        BuiltInImage image = BuiltInImages::Get(b.id);
        // An ASSERT ends the whole test, not just this row; the trace names the row it stopped at.
        ASSERT_NE(image.data, nullptr);
        // Compares addresses, not contents: holder and registry must answer the very same array.
        EXPECT_EQ(b.bytes(), image.data);
        EXPECT_EQ(b.length(), image.length);
        EXPECT_STREQ(BuiltInImages::SourceFileName(b.id), b.sourceName);
    }
    // The new ids come after the ones that were there before.
    EXPECT_EQ(static_cast<int>(BuiltInImageId::BitstreamE2V),
              static_cast<int>(BuiltInImageId::ParModeList9) + 1);
    EXPECT_EQ(static_cast<int>(BuiltInImageId::BitstreamIMX455), VexaCore::BuiltInImageCount - 1);
}

// The placeholders: a .bit file of the shipped length with its header fields, the sync word in
// natural order before byte 200 and nothing but NOOP words after it.
TEST(BuiltInBitstreams, PlaceholdersAreBitFilesOfTheShippedShape)
{
    for (const Bitstream& b : Bitstreams) {
        SCOPED_TRACE(b.sourceName);
        BuiltInImage image = BuiltInImages::Get(b.id);
        if (!image.placeholder) {
            std::printf("%s is a real image (VEXA_FIRMWARE_DIR); placeholder shape not checked\n",
                        b.sourceName);
            continue;
        }
        ASSERT_EQ(image.length, b.expectedLength);
        const std::vector<uint8_t> preamble(image.data, image.data + 13);
        EXPECT_EQ(preamble,
                  (std::vector<uint8_t>{0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0,
                                        0x00, 0x00, 0x01}));
        HeaderReader reader(image);
        // Called only to step over the 13 preamble bytes; the value is dropped.
        reader.Number(13);
        EXPECT_EQ(reader.Field('a'), b.design);
        EXPECT_EQ(reader.Field('b'), b.part);
        EXPECT_EQ(reader.Field('c'), "2026/12/26");
        EXPECT_EQ(reader.Field('d'), "00:00:00");
        ASSERT_EQ(reader.Number(1), static_cast<uint32_t>('e'));
        const uint32_t dataLength = reader.Number(4);
        // Both sides are taken after the four length bytes. For e2v.bit the header is 13 + 24 + 15
        // + 14 + 12 + 5 = 83 bytes, which leaves 1263930 - 83 = 1263847.
        EXPECT_EQ(dataLength, static_cast<uint32_t>(image.length) - reader.At());

        const unsigned char* p = image.data;
        size_t at = reader.At();
        size_t padding = 0;
        while (p[at] == 0xFF)
            ++at, ++padding;
        EXPECT_GT(padding, 0u);
        EXPECT_EQ(std::vector<uint8_t>(p + at, p + at + 8),
                  (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xBB, 0x11, 0x22, 0x00, 0x44}));
        at += 8;
        EXPECT_EQ(p[at], 0xFF);
        while (p[at] == 0xFF)
            ++at;
        EXPECT_EQ(std::vector<uint8_t>(p + at, p + at + 4),
                  (std::vector<uint8_t>{0xAA, 0x99, 0x55, 0x66}));
        EXPECT_LT(at, 200u);
        at += 4;
        static const uint8_t noop[] = {0x20, 0x00, 0x00, 0x00};
        // Bad bytes are counted and checked once, so a broken image gives one message instead of
        // one per byte. The word phase starts at the byte after the sync word.
        size_t bad = 0;
        for (size_t i = at; i < static_cast<size_t>(image.length); ++i)
            bad += p[i] != noop[(i - at) % 4] ? 1 : 0;
        EXPECT_EQ(bad, 0u) << "bytes after the sync word that are not NOOP words";
    }
}
