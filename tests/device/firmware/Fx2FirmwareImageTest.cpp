#include "device/firmware/Fx2FirmwareImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/images/BuiltInImages.h"
#include "support/usb/HexRecord.h"
#include "support/common/RecordingLog.h"

using VexaCore::Fx2FirmwareImage;
using VexaCore::ParseFx2HexImage;

namespace {

std::string Record(unsigned address, const std::vector<unsigned>& data, unsigned type = 0,
                   int checksumDelta = 0)
{
    return VexaTest::HexRecord(address, data, type, checksumDelta);
}

const std::string kEnd = ":00000001FF";

std::vector<unsigned char> Table(const std::vector<std::string>& lines)
{
    std::vector<unsigned char> table(lines.size() * 40, 0);
    for (size_t i = 0; i < lines.size(); ++i)
        std::memcpy(table.data() + i * 40, lines[i].data(), std::min<size_t>(lines[i].size(), 40));
    return table;
}

bool Parse(Fx2FirmwareImage& image, const std::vector<std::string>& lines)
{
    std::vector<unsigned char> table = Table(lines);
    return ParseFx2HexImage(image, table.data(), static_cast<int>(lines.size()));
}

TEST(Fx2FirmwareImage, BuiltInTableParsesInto54BlocksOf128Bytes)
{
    const Fx2FirmwareImage& image = Fx2FirmwareImage::App();
    ASSERT_FALSE(image.data.empty());
    EXPECT_EQ(image.data.size(), image.blocks * 128u);
    EXPECT_EQ(image.blocks, image.totalLength / 128 + 1);
    EXPECT_EQ(image.remainder, image.totalLength % 128);
    if (!VexaCore::BuiltInImages::Get(VexaCore::BuiltInImageId::Fx2FirmwareTable).placeholder)
        GTEST_SKIP() << "fx2.hex is a real image; placeholder figures not checked";
    EXPECT_EQ(image.totalLength, 6808u);
    EXPECT_EQ(image.blocks, 54u);
    EXPECT_EQ(image.remainder, 24u);
    EXPECT_EQ(image.data[0], 0x80);
    EXPECT_EQ(image.data[1], 0xFE);
    for (size_t i = 6808; i < 6912; ++i)
        ASSERT_EQ(image.data[i], 0) << i;
    // App() is the same parse as a fresh one.
    Fx2FirmwareImage again;
    ASSERT_TRUE(ParseFx2HexImage(again));
    EXPECT_EQ(again.data, image.data);
}

TEST(Fx2FirmwareImage, RecordsLandAtTheirAddressesAndGapsStayZero)
{
    Fx2FirmwareImage image;
    ASSERT_TRUE(Parse(image, {Record(0x0000, {0x80, 0xFE}), Record(0x0100, {1, 2, 3}),
                              Record(0x0010, {0xAA}), kEnd,
                              Record(0x0400, {0x55})}));  // behind the end record: never read
    EXPECT_EQ(image.totalLength, 0x103u);
    EXPECT_EQ(image.blocks, 3u);
    EXPECT_EQ(image.remainder, 3u);
    ASSERT_EQ(image.data.size(), 384u);
    EXPECT_EQ(image.data[0x10], 0xAA);
    EXPECT_EQ(image.data[0x100], 1);
    EXPECT_EQ(image.data[0x102], 3);
    EXPECT_EQ(image.data[0x11], 0);
    EXPECT_EQ(image.data[0x103], 0);

    // A length that is a multiple of 128 still gets one more block.
    ASSERT_TRUE(Parse(image, {Record(0x7C, {1, 2, 3, 4}), kEnd}));
    EXPECT_EQ(image.totalLength, 128u);
    EXPECT_EQ(image.blocks, 2u);
    EXPECT_EQ(image.remainder, 0u);

    // Without an end record the walk stops after the lines it has.
    ASSERT_TRUE(Parse(image, {Record(0x0, {7})}));
    EXPECT_EQ(image.totalLength, 1u);
}

// A lower record that runs past the end of the record with the highest start address must
// still fit into the image: here the highest start is 0x78 (1 byte), but the record at 0x76 runs
// to 0x83, beyond the one block that "highest start + its count" would give.
TEST(Fx2FirmwareImage, OverlappingRecordsFitTheImage)
{
    std::vector<unsigned> low(14);
    for (unsigned i = 0; i < 14; ++i)
        low[i] = 0x40 + i;
    Fx2FirmwareImage image;
    ASSERT_TRUE(Parse(image, {Record(0x0076, low), Record(0x0078, {0x22}), kEnd}));
    EXPECT_EQ(image.totalLength, 0x84u);
    EXPECT_EQ(image.blocks, 2u);
    EXPECT_EQ(image.data[0x76], 0x40);
    EXPECT_EQ(image.data[0x78], 0x22);  // the later line wins
    EXPECT_EQ(image.data[0x83], 0x4D);
}

TEST(Fx2FirmwareImage, BadTablesFailWithoutAnImage)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        bool logsGetHexRecord;
    };
    std::string badDigit = Record(0x10, {0x12, 0x34});
    badDigit[11] = 'G';
    std::string noColon = Record(0x10, {0x12});
    noColon[0] = ';';
    std::string badHead = ":0G00000000";
    const Case cases[] = {
        {"a count of 17", {Record(0, {1}), ":11000000" + std::string(34, '0') + "EF", kEnd}, false},
        {"a bad checksum", {Record(0, {1}), Record(0x10, {0x12}, 0, 1), kEnd}, false},
        {"a bad digit pair", {Record(0, {1}), badDigit, kEnd}, true},
        {"a missing colon", {Record(0, {1}), noColon, kEnd}, false},
        {"a head that does not scan", {badHead, kEnd}, false},
        {"an empty field", {Record(0, {1}), "", kEnd}, false},
    };
    for (const Case& c : cases) {
        VexaTest::RecordingLog log;
        Fx2FirmwareImage image;
        image.blocks = 99;
        EXPECT_FALSE(Parse(image, c.lines)) << c.what;
        EXPECT_TRUE(image.data.empty()) << c.what;
        EXPECT_EQ(image.blocks, 0u) << c.what;
        EXPECT_EQ(image.totalLength, 0u) << c.what;
        EXPECT_EQ(log.Contains("FH Failed: GetHexRecord"), c.logsGetHexRecord) << c.what;
    }
}

// A field that fills all 40 bytes without a terminating zero is not read beyond its field: this
// 15-byte record is 41 characters, so its checksum "A5" is cut to "A" and the record fails,
// although the byte behind the field would complete it.
TEST(Fx2FirmwareImage, FieldWithoutZeroByteIsReadWithinItsField)
{
    std::string line = ":0F0000004C" + std::string(28, '0') + "A5";
    ASSERT_EQ(line.size(), 41u);
    std::vector<unsigned char> table(line.begin(), line.end());
    Fx2FirmwareImage image;
    EXPECT_FALSE(ParseFx2HexImage(image, table.data(), 1));
    EXPECT_FALSE(ParseFx2HexImage(image, nullptr, 3));
}

} // namespace
