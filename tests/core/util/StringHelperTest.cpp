/*
 * Fixes the exact behaviour of the StringHelper functions: substring search, bounded formatting,
 * prefix test, scanning, character classes, copying, comparing and narrowing of wide text. The
 * search cases run as a parameterized table, the rest as independent tests. Many inputs and
 * outputs sit in heap blocks with no spare room, so that the length arguments and terminators are
 * really put to the test. Null pointers, zero and negative sizes are expected to give a defined
 * result throughout.
 */
#include "core/util/StringHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "support/common/HeapBlock.h"

using VexaCore::StringHelper;
using VexaTest::HeapBlock;
using VexaTest::HeapText;

namespace {

struct ContainsCase
{
    const char* text;
    const char* pattern;
    bool ignoreCase;
    bool found;
};

// PrintToString quotes the text and escapes bytes such as 0xE9, which keeps the case readable in a
// failure message.
void PrintTo(const ContainsCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.pattern)) << " in "
        << ::testing::PrintToString(std::string(c.text)) << (c.ignoreCase ? " ignoring case" : "");
}

class ContainsCases : public ::testing::TestWithParam<ContainsCase>
{
};

// Text and pattern sit in unterminated blocks of their exact length: the scan must keep to the
// lengths it is given.
TEST_P(ContainsCases, SinglePassWithoutRetry)
{
    const ContainsCase& c = GetParam();
    // The false argument leaves out the terminator, so size() is the text length itself; with the
    // default, size() counts the terminator too.
    auto text = HeapText(c.text, false);
    auto pattern = HeapText(c.pattern, false);
    EXPECT_EQ(StringHelper::Contains(text.get(), static_cast<int>(text.size()), pattern.get(),
                                     static_cast<int>(pattern.size()), c.ignoreCase),
              c.found);
}

// In "aaab" the first two characters match "aa", then the third 'a' meets the pattern's 'b'. The
// match starts over with the next character, 'b', so the occurrence beginning at index 1 is
// missed. In "xaab" the mismatch comes before any partial match, so "aab" is found.
INSTANTIATE_TEST_SUITE_P(
    StringHelper, ContainsCases,
    ::testing::Values(ContainsCase{"aaab", "aab", false, false},   // the mismatching 'a' is not retried
                      ContainsCase{"aaab", "aab", true, false},
                      ContainsCase{"xaab", "aab", false, true},
                      ContainsCase{"XAAB", "aab", false, false},
                      ContainsCase{"XAAB", "aab", true, true},
                      ContainsCase{"camera", "MER", true, true},
                      ContainsCase{"camera", "mer", false, true},
                      ContainsCase{"ab", "abc", false, false},     // pattern longer than text
                      ContainsCase{"abc", "c", false, true},
                      ContainsCase{"\xE9t\xE9", "\xC9T", true, false}));   // only a-z change case

TEST(StringHelper, ContainsAnswersFalseForEmptyOrMissingInput)
{
    // The length arguments decide, not the terminator: "abc" with length 0 is an empty text. An
    // empty pattern is not found either, unlike with std::string::find.
    EXPECT_FALSE(StringHelper::Contains("abc", 0, "a", 1, false));
    EXPECT_FALSE(StringHelper::Contains("abc", 3, "a", 0, false));
    EXPECT_FALSE(StringHelper::Contains("abc", -1, "a", 1, false));
    EXPECT_FALSE(StringHelper::Contains(nullptr, 3, "a", 1, false));
    EXPECT_FALSE(StringHelper::Contains("abc", 3, nullptr, 1, false));
}

TEST(StringHelper, FormatStringCutsAtSizeMinusOneAndAlwaysTerminates)
{
    HeapBlock<char> five(5, 'x');
    // "abc42" needs five characters, but one of the five bytes is kept for the terminator. The
    // return value is the 4 characters stored, not the 5 that snprintf would report.
    EXPECT_EQ(StringHelper::FormatString(five.get(), 5, "%s%d", "abc", 42), 4);
    EXPECT_STREQ(five.get(), "abc4");
    EXPECT_EQ(StringHelper::FormatString(five.get(), 5, "%s", "abcdefgh"), 4);
    EXPECT_STREQ(five.get(), "abcd");

    // A single byte has room for the terminator alone, so the text is empty and the count 0.
    HeapBlock<char> one(1, 'x');
    EXPECT_EQ(StringHelper::FormatString(one.get(), 1, "%s", "abc"), 0);
    EXPECT_STREQ(one.get(), "");

    // With a size of zero or less not even a terminator may be written; the four marker bytes
    // would show it.
    char untouched[4] = {'s', 's', 's', 's'};
    EXPECT_EQ(StringHelper::FormatString(untouched, 0, "%s", "abc"), 0);
    EXPECT_EQ(StringHelper::FormatString(untouched, -1, "%s", "abc"), 0);
    EXPECT_EQ(std::string(untouched, 4), "ssss");
    EXPECT_EQ(StringHelper::FormatString(nullptr, 10, "%s", "abc"), 0);

    char fits[20];
    EXPECT_EQ(StringHelper::FormatString(fits, sizeof fits, "Camera %d: %s", 3, "Vym"), 13);
    EXPECT_STREQ(fits, "Camera 3: Vym");
}

TEST(StringHelper, FormatGivesAtMost499Characters)
{
    // Longer text is cut silently: the first 499 of the 600 characters come back and the rest is
    // dropped.
    std::string long600(600, 'q');
    std::string formatted = StringHelper::Format("%s", long600.c_str());
    EXPECT_EQ(formatted.size(), 499u);
    EXPECT_EQ(formatted, long600.substr(0, 499));
    EXPECT_EQ(StringHelper::Format("%s-%02d", "t", 7), "t-07");
}

TEST(StringHelper, StartsWithTakesThePrefixFirst)
{
    // The arguments read "does abc start with ab"; swapping them turns the answer to false, as the
    // next line shows.
    EXPECT_TRUE(StringHelper::StartsWith("ab", "abc"));
    EXPECT_FALSE(StringHelper::StartsWith("abc", "ab"));
    EXPECT_TRUE(StringHelper::StartsWith("abc", "abc"));
    EXPECT_FALSE(StringHelper::StartsWith("abd", "abc"));
    // An empty prefix matches every text, and null acts as an empty text on both sides, so null
    // starts with null but not with "a".
    EXPECT_TRUE(StringHelper::StartsWith("", "abc"));
    EXPECT_TRUE(StringHelper::StartsWith(nullptr, nullptr));
    EXPECT_FALSE(StringHelper::StartsWith("a", nullptr));
}

TEST(StringHelper, ScanParsesHexRecordFields)
{
    // Starting from all ones shows that a conversion replaces the whole variable: two hex digits
    // turn 0xFFFF into 0x0010, with no old high byte left.
    unsigned short count = 0xFFFF;
    unsigned int address = 0xFFFFFFFF;
    unsigned short type = 0xFFFF;
    // The widths split the digits into "10", "0100" and "00", giving 0x10, 0x0100 and 0. The
    // remaining digits are ignored, and the result is the number of fields stored.
    EXPECT_EQ(StringHelper::Scan("10010000214601360121470136007EFE09D2190140", "%2hX%4X%2hX", &count,
                                 &address, &type),
              3);
    EXPECT_EQ(count, 0x10);
    EXPECT_EQ(address, 0x0100u);
    EXPECT_EQ(type, 0);

    // vsscanf answers EOF for input that ends before the first conversion; that is no field.
    EXPECT_EQ(StringHelper::Scan("", "%2hX", &count), 0);
    EXPECT_EQ(StringHelper::Scan("ZZ", "%2hX", &count), 0);
    // The first field takes "1"; 'G' is no hex digit, so scanning stops with one field stored.
    EXPECT_EQ(StringHelper::Scan("1G", "%1hX%1hX", &count, &type), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(StringHelper::Scan(nullptr, "%2hX", &count), 0);
}

TEST(StringHelper, CharacterClassesAreAsciiOnly)
{
    // Index 4 is the space: it counts as printable, while 0x7F and the bytes from 0x80 up do not.
    EXPECT_EQ(StringHelper::FirstPrintable("\x01\x80\xFF\x7F a"), 4);
    // The bytes 0xC9 and 0xE9 are letters in Latin-1 but are passed over here, as are '-' and '_';
    // 'z' at index 6 is the first hit.
    EXPECT_EQ(StringHelper::FirstAlnum("\x01\xC9\xE9 -_z9"), 6);
    EXPECT_EQ(StringHelper::FirstAlnum("9"), 0);
    // None found: the length.
    EXPECT_EQ(StringHelper::FirstPrintable("\x80\xE9\x1F\x7F"), 4);
    EXPECT_EQ(StringHelper::FirstAlnum("\xC0\xE9 !"), 4);
    EXPECT_EQ(StringHelper::FirstPrintable(""), 0);
    EXPECT_EQ(StringHelper::FirstAlnum(nullptr), 0);

    EXPECT_EQ(StringHelper::ToUpper('a'), 'A');
    EXPECT_EQ(StringHelper::ToUpper('z'), 'Z');
    // '`' and '{' are the direct neighbours of 'a' and 'z', so a range check that is off by one
    // would change them. The last two are negative where char is signed.
    for (char unchanged : {'A', '0', '`', '{', '@', '\xE9', '\xFF'})
        EXPECT_EQ(StringHelper::ToUpper(unchanged), unchanged) << static_cast<int>(unchanged);
}

TEST(StringHelper, CopyWithCountStopsAtTheSourceTerminator)
{
    auto source = HeapText("ab");   // exactly 3 bytes
    HeapBlock<char> dst(6, 'x');
    // The count of 5 is larger than the text. Copying must end at the terminator, since a fourth
    // read would leave the 3-byte source block.
    StringHelper::Copy(dst.get(), source.get(), 5);
    EXPECT_STREQ(dst.get(), "ab");

    // The count is in characters and the terminator comes on top, so this call writes 4 bytes.
    // FormatString and NarrowCopy take a buffer size that includes it.
    StringHelper::Copy(dst.get(), "abcdef", 3);
    EXPECT_STREQ(dst.get(), "abc");
    // A count of zero or less still writes the terminator, so the old text does not survive.
    StringHelper::Copy(dst.get(), "abc", 0);
    EXPECT_STREQ(dst.get(), "");
    StringHelper::Copy(dst.get(), "abc", -2);
    EXPECT_STREQ(dst.get(), "");

    // Exactly n + 1 bytes are enough for n characters.
    HeapBlock<char> four(4, 'x');
    StringHelper::Copy(four.get(), "abcdef", 3);
    EXPECT_STREQ(four.get(), "abc");
}

TEST(StringHelper, NullTextsCountAsEmpty)
{
    EXPECT_TRUE(StringHelper::AreTheSame(nullptr, nullptr));
    EXPECT_TRUE(StringHelper::AreTheSame(nullptr, ""));
    EXPECT_FALSE(StringHelper::AreTheSame(nullptr, "a"));
    EXPECT_EQ(StringHelper::Length(nullptr), 0);

    char dst[4] = "xyz";
    // A null source empties the destination instead of leaving "xyz" in place.
    StringHelper::Copy(dst, nullptr);
    EXPECT_STREQ(dst, "");
    StringHelper::Copy(nullptr, "abc");   // writes nothing, does not crash
}

TEST(StringHelper, AreTheSameComparesEveryCharacter)
{
    EXPECT_TRUE(StringHelper::AreTheSame("Vym 40", "Vym 40"));
    EXPECT_FALSE(StringHelper::AreTheSame("Vym 40", "vym 40"));
    // A text and its own prefix differ in both argument orders, so the comparison may not stop at
    // the end of the shorter one.
    EXPECT_FALSE(StringHelper::AreTheSame("Vym", "Vym 40"));
    EXPECT_FALSE(StringHelper::AreTheSame("Vym 40", "Vym"));
    EXPECT_EQ(StringHelper::Length("Vym 40"), 6);

    auto source = HeapText("Vym 40");
    // source.size() includes the terminator, so the destination has exactly the 7 bytes the copy
    // needs.
    HeapBlock<char> dst(source.size(), 'x');
    StringHelper::Copy(dst.get(), source.get());
    EXPECT_STREQ(dst.get(), "Vym 40");
}

TEST(StringHelper, NarrowCopyOfWideText)
{
    const wchar_t* id = L"HID\\VID_F0C5&PID_0001";
    HeapBlock<char> hundred(100, 'x');
    EXPECT_EQ(StringHelper::NarrowCopy(hundred.get(), 100, id), 21);
    EXPECT_STREQ(hundred.get(), "HID\\VID_F0C5&PID_0001");

    HeapBlock<char> eight(8, 'x');
    // The size of 8 includes the terminator, which leaves 7 of the 21 characters.
    EXPECT_EQ(StringHelper::NarrowCopy(eight.get(), 8, id), 7);
    EXPECT_STREQ(eight.get(), "HID\\VID");

    // Each unit keeps its low byte; a unit whose low byte is 0 ends the text.
    const wchar_t accents[] = {L'a', 0x00E9, 0x0141, L'b', 0};
    EXPECT_EQ(StringHelper::NarrowCopy(hundred.get(), 100, accents), 4);
    // 0x0141 keeps its low byte 0x41, which is 'A'. The literal is split because "\xE9Ab" would be
    // read as one long hex escape.
    EXPECT_EQ(std::string(hundred.get()), std::string("a\xE9" "Ab"));
    const wchar_t ends[] = {L'a', 0x0100, L'b', 0};
    // 0x0100 has the low byte 0, so the text ends after "a" and the 'b' behind it is never
    // reached.
    EXPECT_EQ(StringHelper::NarrowCopy(hundred.get(), 100, ends), 1);
    EXPECT_STREQ(hundred.get(), "a");
}

TEST(StringHelper, NarrowCopyKeepsToTheGivenUnitsAndBuffers)
{
    // An unterminated property buffer of exactly three units.
    HeapBlock<wchar_t> wide{L'V', L'I', L'D'};
    HeapBlock<char> dst(10, 'x');
    // The fourth argument limits how many units are read; with no terminator in the block, nothing
    // else would stop the scan.
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 10, wide.get(), 3), 3);
    EXPECT_STREQ(dst.get(), "VID");
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 10, wide.get(), 2), 2);
    EXPECT_STREQ(dst.get(), "VI");
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 10, wide.get(), 0), 0);
    EXPECT_STREQ(dst.get(), "");

    HeapBlock<char16_t> utf16{u'P', u'I', 0x00E9, u'D'};
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 10, utf16.get(), 4), 4);
    EXPECT_EQ(std::string(dst.get()), std::string("PI\xE9" "D"));
    // Without a unit count the source is read up to its terminator; here the buffer size of 3 ends
    // the copy first, after two characters.
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 3, u"PID_0001"), 2);
    EXPECT_STREQ(dst.get(), "PI");

    char sentinel[4] = {'s', 's', 's', 's'};
    EXPECT_EQ(StringHelper::NarrowCopy(sentinel, 0, L"abc"), 0);
    EXPECT_EQ(StringHelper::NarrowCopy(sentinel, -1, u"abc"), 0);
    EXPECT_EQ(std::string(sentinel, 4), "ssss");
    EXPECT_EQ(StringHelper::NarrowCopy(nullptr, 10, L"abc"), 0);

    // The casts pick the overload, as a bare nullptr would fit both pointer types.
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 10, static_cast<const wchar_t*>(nullptr)), 0);
    EXPECT_STREQ(dst.get(), "");
    // The previous call already left an empty text; putting a character back proves that this call
    // writes the terminator itself.
    dst[0] = 'x';
    EXPECT_EQ(StringHelper::NarrowCopy(dst.get(), 10, static_cast<const char16_t*>(nullptr), 5), 0);
    EXPECT_STREQ(dst.get(), "");
}

} // namespace
