/*
 * Checks the parser that turns an FX3 boot image, either binary "CY" or Intel HEX text, into one
 * flat array of 16-bit cells in which -1 means no data. Most tests build an image in memory with
 * CyImage or Hex, parse it, and then look at validity, cells and start vector. Binary images fold
 * several address regions into the array, and UncompressAddr leads back from a cell to an address.
 * Loading from a file also depends on the global DecryptFiles switch, which one test turns off and
 * has to restore.
 */
#include "device/firmware/FX3ImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/images/BuiltInImages.h"
#include "device/firmware/FX3FileDecoder.h"
#include "device/firmware/FX3FirmwareFile.h"
#include "device/usb/FX3DebugSettings.h"
#include "support/usb/CyImage.h"
#include "support/usb/HexRecord.h"
#include "support/common/RecordingLog.h"
#include "support/common/TempFolder.h"

using VexaCore::FX3ImageFile;
using VexaTest::CyImage;

namespace {

// Callers hand in temporary vectors that are gone after the call, so the image must take what it
// needs while it is being constructed.
std::unique_ptr<FX3ImageFile> Parse(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<FX3ImageFile>(bytes.data(), static_cast<int>(bytes.size()));
}

std::unique_ptr<FX3ImageFile> ParseText(const std::string& text)
{
    return Parse(std::vector<uint8_t>(text.begin(), text.end()));
}

// A cell holding 0 counts as data; only negative cells are empty.
int CellsWithData(const FX3ImageFile& image)
{
    int n = 0;
    for (int i = 0; i < image.GetDataLength(); ++i)
        n += image.GetData()[i] >= 0;
    return n;
}

TEST(FX3ImageFile, BuiltInImageIsValidWithItsEntryAsStartVector)
{
    FX3ImageFile image(VexaCore::FX3FirmwareFile::Bytes(), VexaCore::FX3FirmwareFile::NmrByte());
    EXPECT_TRUE(image.IsValid());
    EXPECT_TRUE(image.IsCYImage());
    EXPECT_EQ(image.GetDataLength(), 0xDA400);
    // The figures below belong to the placeholder image, so with a real one the test stops after
    // the general checks.
    if (!VexaCore::BuiltInImages::Get(VexaCore::BuiltInImageId::Fx3BootImage).placeholder)
        GTEST_SKIP() << "fx3.img is a real image; placeholder figures not checked";
    EXPECT_EQ(VexaCore::FX3FirmwareFile::NmrByte(), 212296);
    EXPECT_EQ(image.GetStartVector(), 0x40003000);
    EXPECT_EQ(CellsWithData(image), 212240);
    // The entry word 0xEAFFFFFE, low byte first, at the entry's cell.
    const int16_t* entry = image.GetData() + 0x12002 + 0x3000;
    EXPECT_EQ(std::vector<int16_t>(entry, entry + 4), (std::vector<int16_t>{0xFE, 0xFF, 0xFF, 0xEA}));
}

TEST(FX3ImageFile, SectionWordsFillTheirCellsLowByteFirst)
{
    CyImage cy;
    // The third argument is the first word and later words count up from it, so the second word
    // here is 0x44332212.
    cy.sections = {CyImage::Words(0x00000010u, 2, 0x44332211u), CyImage::Words(0x40000100u, 1, 0xA0B0C0D0u)};
    cy.entry = 0x40000100u;
    auto image = Parse(cy.Bytes());
    ASSERT_TRUE(image->IsValid());
    const int16_t* cells = image->GetData();
    EXPECT_EQ(std::vector<int16_t>(cells + 0x10, cells + 0x18),
              (std::vector<int16_t>{0x11, 0x22, 0x33, 0x44, 0x12, 0x22, 0x33, 0x44}));
    // The neighbours on both sides stay empty, which shows that the section neither started early
    // nor ran over.
    EXPECT_EQ(cells[0x0F], -1);
    EXPECT_EQ(cells[0x18], -1);
    EXPECT_EQ(cells[0x12002 + 0x100], 0xD0);
    EXPECT_EQ(cells[0x12002 + 0x103], 0xA0);
    // Three words of four bytes each.
    EXPECT_EQ(CellsWithData(*image), 12);
    EXPECT_EQ(image->GetStartVector(), 0x40000100);
}

// Where a load address lands in the cell map, at the first and last word of every region and
// just beyond; the regions 1-3 and 4-13 share their cells.
TEST(FX3ImageFile, LoadAddressesFoldIntoTheirRegionsCells)
{
    struct Case
    {
        uint32_t address;
        uint32_t words;
        int firstCell;  // -1: does not fit, the parse fails
    };
    // Each region takes one cell more than its memory has bytes, which is why the regions start at
    // 0x10001, 0x12002, 0x92003 and 0xD2004. A word has to fit whole: at 0xFFFE it would need
    // bytes up to 0x10001 and fails. 0x20000 words fill the 0x80000 bytes from 0x40000000 exactly,
    // and one more does not fit.
    const Case cases[] = {
        {0x00000000u, 1, 0x00000},   {0x0000FFFCu, 1, 0x0FFFC},  {0x0000FFFEu, 1, -1},
        {0x10000000u, 1, 0x10001},   {0x10001FFCu, 1, 0x11FFD},  {0x10002000u, 1, -1},
        {0x30000000u, 1, 0x10001},   {0x40000000u, 1, 0x12002},  {0x4007FFFCu, 1, 0x91FFE},
        {0x40080000u, 1, -1},        {0x4007FFFCu, 2, -1},       {0xD0000000u, 1, 0x12002},
        {0xE0000000u, 1, 0x92003},   {0xE003FFFCu, 1, 0xD1FFF},  {0xE0040000u, 1, -1},
        {0xF0000000u, 1, 0xD2004},   {0xF0007FFCu, 1, 0xDA000},  {0xF0008000u, 1, -1},
        {0x40000000u, 0x20000, 0x12002},  {0x40000000u, 0x20001, -1},
    };
    for (const Case& c : cases) {
        CyImage cy;
        cy.sections = {CyImage::Words(c.address, c.words, 0x5A5A5A5Au)};
        auto image = Parse(cy.Bytes());
        EXPECT_EQ(image->IsValid(), c.firstCell >= 0) << std::hex << c.address << " x" << c.words;
        if (c.firstCell < 0)
            continue;
        EXPECT_EQ(image->GetData()[c.firstCell], 0x5A) << std::hex << c.address;
        // The cell before the first one must be empty. For cell 0 there is none: the index stays
        // at 0, finds the data itself, and the comparison is expected to be false.
        EXPECT_EQ(image->GetData()[c.firstCell - 1 < 0 ? 0 : c.firstCell - 1] == -1, c.firstCell > 0)
            << std::hex << c.address;
        EXPECT_EQ(CellsWithData(*image), static_cast<int>(4 * c.words));
    }
}

TEST(FX3ImageFile, UncompressAddrIsTheInverseOfTheFolding)
{
    // Regions that share cells cannot be told apart again, so a shared cell gives the lowest one:
    // 0x12002 yields 0x40000000, although 0xD0000000 folds there as well.
    const std::pair<int, uint32_t> cases[] = {
        {0x00000, 0x00000000u}, {0x0FFFF, 0x0000FFFFu}, {0x10000, 0x00010000u},
        {0x10001, 0x10000000u}, {0x12000, 0x10001FFFu}, {0x12002, 0x40000000u},
        {0x92001, 0x4007FFFFu}, {0x92003, 0xE0000000u}, {0xD2002, 0xE003FFFFu},
        {0xD2004, 0xF0000000u}, {0xDA003, 0xF0007FFFu},
    };
    for (auto [cell, address] : cases)
        EXPECT_EQ(FX3ImageFile::UncompressAddr(cell), address) << std::hex << cell;
}

TEST(FX3ImageFile, BadCYImagesAreInvalid)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool cellsFilled;  // the sections before the fault were stored
    };
    CyImage good;
    good.sections = {CyImage::Words(0x40000000u, 8), CyImage::Words(0x40001000u, 8)};
    CyImage badType = good;
    badType.type = 0xB1;
    CyImage badChecksum = good;
    badChecksum.checksumDelta = 1;
    CyImage notFitting = good;
    notFitting.sections.push_back(CyImage::Words(0x4007FFF0u, 8));
    // 0x40000001 words are 4 bytes in 32-bit arithmetic: they must not pass as one word.
    CyImage huge = good;
    // Sections count from 0, so the first one is still sound and gets stored before the bad count
    // is met.
    huge.overrideSection = 1;
    huge.wordCountOverride = 0x40000001;
    const size_t full = good.Bytes().size();
    // The first cut keeps the 4-byte header, the 8-byte section header and 16 of the 32 data
    // bytes, and such a half section is not stored. The last 8 bytes of an image are its entry and
    // its checksum, so cutting them off leaves both sections in place.
    const Case cases[] = {
        {"a bad type byte", badType.Bytes(), false},
        {"a bad checksum", badChecksum.Bytes(), true},
        {"a section that does not fit", notFitting.Bytes(), true},
        {"a huge word count", huge.Bytes(), true},
        {"cut inside a section", good.Cut(4 + 8 + 16), false},
        {"cut before the entry", good.Cut(full - 8), true},
        {"cut inside the checksum", good.Cut(full - 1), true},
        {"only C", {'C'}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        auto image = Parse(c.bytes);
        EXPECT_FALSE(image->IsValid()) << c.what;
        if (c.cellsFilled) {
            EXPECT_GT(CellsWithData(*image), 0) << c.what;
        }
    }
    // A bad checksum still leaves the whole image and its entry.
    auto spoilt = Parse(badChecksum.Bytes());
    // Two sections of 8 words make 64 bytes.
    EXPECT_EQ(CellsWithData(*spoilt), 64);
    EXPECT_EQ(spoilt->GetStartVector(), 0x40000000);
    EXPECT_TRUE(Parse(good.Bytes())->IsValid());
}

TEST(FX3ImageFile, ImageWithoutEntryWarnsAndHasNoStartVector)
{
    VexaTest::RecordingLog log;
    CyImage cy;
    cy.control = 0x1D;
    cy.sections = {CyImage::Words(0x40000000u, 4)};
    auto image = Parse(cy.Bytes());
    EXPECT_TRUE(image->IsValid());
    EXPECT_EQ(image->GetStartVector(), -1);
    EXPECT_TRUE(log.Contains("Warning: No program entry defined"));
}

// One HEX record ending in CR LF. Type 0 is a data record, and a delta other than 0 falsifies its
// checksum.
std::string Hex(unsigned address, const std::vector<unsigned>& data, unsigned type = 0, int delta = 0)
{
    return VexaTest::HexRecord(address, data, type, delta, true, "\r\n");
}

const std::string kEnd = ":00000001FF\r\n";

TEST(FX3ImageFile, TextImagesKeepTheirFirstRecordAndWarnOnOverwrites)
{
    VexaTest::RecordingLog log;
    // The record at 0x0011 rewrites the middle byte of the one at 0x0010, so 2 + 3 + 1 bytes fill
    // just 5 cells.
    auto image = ParseText(Hex(0x0000, {0xC0, 0xC1}) + Hex(0x0010, {1, 2, 3}) + Hex(0x0011, {9}) + kEnd);
    ASSERT_TRUE(image->IsValid());
    EXPECT_FALSE(image->IsCYImage());
    EXPECT_EQ(image->GetDataLength(), 0x10000);
    EXPECT_EQ(image->GetStartVector(), -1);
    EXPECT_EQ(image->GetData()[0], 0xC0);  // the first record, although its ":" was read first
    EXPECT_EQ(image->GetData()[1], 0xC1);
    EXPECT_EQ(image->GetData()[0x11], 9);
    EXPECT_EQ(CellsWithData(*image), 5);
    EXPECT_TRUE(log.Contains("Warning: Memory at position 0 overwritten"));

    // A text image that begins with "C" but is no "CY" image is read from its start too.
    EXPECT_FALSE(ParseText("C" + Hex(0, {1}) + kEnd)->IsCYImage());
    EXPECT_TRUE(ParseText("C" + Hex(0, {1}) + kEnd)->IsValid());
}

TEST(FX3ImageFile, BadTextImagesAreInvalid)
{
    std::string badDigit = Hex(0x10, {0x12});
    // Position 9 is the first data digit, after the colon, two count digits, four address digits
    // and two type digits.
    badDigit[9] = 'x';
    const std::pair<const char*, std::string> cases[] = {
        {"an unsupported record type", Hex(0, {1}) + Hex(0, {0, 0}, 4) + kEnd},
        {"a record past 0xFFFF", Hex(0xFFFE, {1, 2, 3}) + kEnd},
        {"a bad checksum", Hex(0, {1}, 0, 1) + kEnd},
        {"a bad digit", badDigit + kEnd},
        {"no end record", Hex(0, {1})},
        {"nothing but noise", "hello"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(ParseText(text)->IsValid()) << what;
    // Counterpart to the record past the end: three bytes from 0xFFFD finish exactly at 0xFFFF.
    EXPECT_TRUE(ParseText(Hex(0xFFFD, {1, 2, 3}) + kEnd)->IsValid());
}

TEST(FX3ImageFile, ReadsAPlainImageFileOnlyWithDecipheringOff)
{
    VexaTest::TempFolder folder;
    CyImage cy;
    cy.sections = {CyImage::Words(0x40000000u, 4)};
    std::vector<uint8_t> bytes = cy.Bytes();
    ASSERT_TRUE(VexaTest::WriteWholeFile(folder.File("boot.img"), std::string(bytes.begin(), bytes.end())));
    // The rest relies on deciphering being on at the start, because a plain file is refused only
    // then.
    ASSERT_TRUE(VexaCore::FX3DebugSettings::DecryptFiles.load());
    {
        VexaTest::RecordingLog log;
        EXPECT_FALSE(FX3ImageFile(folder.File("boot.img")).IsValid());
        EXPECT_TRUE(log.Contains("FX3FileDecoder: enciphered images are not supported"));
    }
    // The switch is global to the process. The checks from here on are EXPECTs, which carry on
    // after a failure, so the line that turns it back on is still reached.
    VexaCore::FX3DebugSettings::DecryptFiles.store(false);
    FX3ImageFile image(folder.File("boot.img"));
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(CellsWithData(image), 16);
    EXPECT_FALSE(FX3ImageFile(folder.File("missing.img")).IsValid());
    VexaCore::FX3DebugSettings::DecryptFiles.store(true);
}

TEST(FX3FileDecoder, SaysItCannotDecipherAndDeliversNothing)
{
    VexaTest::RecordingLog log;
    VexaCore::FX3FileDecoder decoder("/no/such/file.img");
    unsigned char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(decoder.ReadBytes(buffer, 4), 0);
    EXPECT_EQ(decoder.ReadBytes(buffer, 1, 2), 0);
    EXPECT_EQ(buffer[0], 1);
    // Both reads fail, yet the message appears just once.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"FX3FileDecoder: enciphered images are not supported"});
}

} // namespace
