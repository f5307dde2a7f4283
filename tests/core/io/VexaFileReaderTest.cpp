/*
 * Follows a reader through a file as raw bytes and as text lines, both kinds of read advancing one
 * shared position. The tests write known content into a TempFolder, open a reader on it and check
 * what reads, moves, Reset and Close do to the data, the length and the end flag. The
 * constructor's second argument decides whether the length is measured. The end flag is separate
 * from the position: ReadLine sets it when nothing is left, and neither Reset nor SetPosition
 * clears it.
 */
#include "core/io/VexaFileReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "support/common/HeapBlock.h"
#include "support/common/TempFolder.h"

using VexaCore::VexaFileReader;
using VexaTest::HeapBlock;
using VexaTest::TempFolder;
using VexaTest::WriteWholeFile;

namespace {

struct LineCase
{
    const char* name;
    // A std::string and not a character pointer, because one case has a zero byte in the middle of
    // its content.
    std::string content;
    std::vector<std::string> lines;   // before the "" that comes with the flag
};

// Without this overload GoogleTest would show a failing case as a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLineCases : public ::testing::TestWithParam<LineCase>
{
protected:
    TempFolder temp_;
};

TEST_P(ReadLineCases, LinesThenEmptyWithTheFlag)
{
    const LineCase& c = GetParam();
    std::string path = temp_.File("lines.txt");
    ASSERT_TRUE(WriteWholeFile(path, c.content));
    VexaFileReader reader(path, false);
    for (const std::string& expected : c.lines) {
        EXPECT_EQ(reader.ReadLine(), expected);
        // The flag must still be clear after the last real line. For "a\nb" the second call
        // returns "b" with the flag clear, and only the third returns "" and sets it. That is how
        // a caller tells an empty line from the end of the file.
        EXPECT_FALSE(reader.EndOfFile()) << "after " << ::testing::PrintToString(expected);
    }
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.EndOfFile());
    // Reading on at the end is allowed and keeps giving the same answer.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.EndOfFile());
}

// "a\nb" and "a\nb\n" give the same two lines, as a final LF starts no further line. In " \t\n\n"
// each LF ends a line that is empty once stripped, hence two empty strings. The zero-byte case
// passes explicit lengths, since a plain literal would be cut at "a".
INSTANTIATE_TEST_SUITE_P(
    VexaFileReader, ReadLineCases,
    ::testing::Values(
        // Leading characters stay; trailing blanks, CRs and tabs go.
        LineCase{"CrLfThenLastLineWithoutLf", "abc \r\n\tdef", {"abc", "\tdef"}},
        LineCase{"EmptyMiddleLine", "a\n\nb", {"a", "", "b"}},
        LineCase{"EveryTrailingBlankStripped", "x \t\r\r\n", {"x"}},
        LineCase{"LoneCrIsNoLineEnd", "a\rb", {"a\rb"}},
        LineCase{"EndsWithLf", "a\nb\n", {"a", "b"}},
        LineCase{"OnlyBlanks", " \t\n\n", {"", ""}},
        LineCase{"BinaryZeroKept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        LineCase{"EmptyFile", "", {}}));

class VexaFileReaderTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& content, const char* name = "data.bin")
    {
        std::string path = temp_.File(name);
        // An ASSERT macro returns without a value, so it can't be used in a helper that returns a
        // string.
        EXPECT_TRUE(WriteWholeFile(path, content));
        return path;
    }

    TempFolder temp_;
};

TEST_F(VexaFileReaderTest, MissingFileDeliversNothing)
{
    VexaFileReader reader(temp_.File("missing.bin"), true);
    EXPECT_EQ(reader.GetLength(), 0);
    HeapBlock<unsigned char> buf(4, 0xEE);
    EXPECT_EQ(reader.ReadBytes(buf.get(), 4), 0);
    EXPECT_EQ(reader.ReadByte(), 0);
    EXPECT_FALSE(reader.EndOfFile());   // only ReadLine sets it
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.EndOfFile());
    // Reset can't bring a missing file to life, and the 0xEE fill shows that the failed reads
    // wrote nothing.
    reader.Reset();
    EXPECT_EQ(reader.ReadBytes(buf.get(), 4), 0);
    EXPECT_EQ(buf[0], 0xEE);
}

TEST_F(VexaFileReaderTest, LengthOnlyWhenAsked)
{
    std::string path = Write("0123456789");
    EXPECT_EQ(VexaFileReader(path, true).GetLength(), 10);
    // A length of 0 therefore doesn't prove that the file is empty; it may simply not have been
    // measured.
    EXPECT_EQ(VexaFileReader(path, false).GetLength(), 0);
    EXPECT_EQ(VexaFileReader(Write("", "empty.bin"), true).GetLength(), 0);

    // Measuring leaves the reader at the start.
    VexaFileReader reader(path, true);
    EXPECT_EQ(reader.ReadByte(), '0');
}

TEST_F(VexaFileReaderTest, LengthOfAFileBeyondTheIntRangeIsClamped)
{
    // A sparse file: 3 GiB long, hardly any of it on disk.
    std::string path = Write("", "huge.bin");
    // 3 << 30 is 3221225472, above INT_MAX (2147483647), so the shift is done in long long to
    // avoid overflowing int.
    ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);
    VexaFileReader reader(path, true);
    EXPECT_EQ(reader.GetLength(), INT_MAX);
    EXPECT_EQ(reader.ReadByte(), 0);   // a hole reads as zeros, from the start
    // This is the highest position an int can express. The four bytes read from it end at
    // 2147483651, so the reader's own file offset has to go beyond the int range.
    reader.SetPosition(INT_MAX);
    HeapBlock<unsigned char> buf(4, 0xEE);
    EXPECT_EQ(reader.ReadBytes(buf.get(), 4), 4);
}

TEST_F(VexaFileReaderTest, ReadBytesReportsAPartialReadAtTheEnd)
{
    VexaFileReader reader(Write("0123456789"), true);
    HeapBlock<unsigned char> buf(6, 0xEE);
    EXPECT_EQ(reader.ReadBytes(buf.get(), 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.get()), 4), "0123");
    // The middle argument is an offset into the buffer, not into the file. Five bytes go to buf[1]
    // to buf[5], and buf[0] keeps the '0' of the first read, giving "045678".
    EXPECT_EQ(reader.ReadBytes(buf.get(), 1, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.get()), 6), "045678");
    EXPECT_EQ(reader.ReadBytes(buf.get(), 4), 1);
    EXPECT_EQ(buf[0], '9');
    EXPECT_EQ(reader.ReadBytes(buf.get(), 4), 0);
    EXPECT_EQ(reader.ReadByte(), 0);

    EXPECT_EQ(reader.ReadBytes(buf.get(), -1, 2), 0);
    EXPECT_EQ(reader.ReadBytes(nullptr, 2), 0);
    // Back at the start there is data to read, so the 0 below comes from the bad count, and the
    // '0' read next shows that the position didn't move.
    reader.Reset();
    EXPECT_EQ(reader.ReadBytes(buf.get(), 0, -3), 0);
    EXPECT_EQ(reader.ReadByte(), '0');
}

TEST_F(VexaFileReaderTest, SetPositionThenRead)
{
    VexaFileReader reader(Write("0123456789"), false);
    reader.SetPosition(7);
    EXPECT_EQ(reader.ReadByte(), '7');
    HeapBlock<unsigned char> buf(2, 0);
    reader.SetPosition(3);
    EXPECT_EQ(reader.ReadBytes(buf.get(), 2), 2);
    EXPECT_EQ(buf[0], '3');
    EXPECT_EQ(buf[1], '4');
    // The line starts at position 5, right behind the two bytes just read.
    EXPECT_EQ(reader.ReadLine(), "56789");

    // Past the end and before the start nothing is read, until a valid position is set.
    reader.SetPosition(20);
    EXPECT_EQ(reader.ReadBytes(buf.get(), 2), 0);
    reader.SetPosition(-1);
    EXPECT_EQ(reader.ReadByte(), 0);
    reader.SetPosition(9);
    EXPECT_EQ(reader.ReadByte(), '9');
}

TEST_F(VexaFileReaderTest, ResetMakesReadingWorkAgainButKeepsTheFlag)
{
    VexaFileReader reader(Write("one\ntwo"), false);
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "two");
    EXPECT_EQ(reader.ReadLine(), "");
    ASSERT_TRUE(reader.EndOfFile());

    reader.Reset();
    EXPECT_TRUE(reader.EndOfFile());
    EXPECT_EQ(reader.ReadLine(), "one");
    // "one\n" fills positions 0 to 3, so 4 is the first letter of "two".
    reader.SetPosition(4);
    EXPECT_TRUE(reader.EndOfFile());
    EXPECT_EQ(reader.ReadLine(), "two");

    // A partial byte read at the end leaves nothing for ReadLine either.
    reader.Reset();
    HeapBlock<unsigned char> buf(8, 0);
    EXPECT_EQ(reader.ReadBytes(buf.get(), 8), 7);
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST_F(VexaFileReaderTest, CloseEndsReading)
{
    VexaFileReader reader(Write("abc"), true);
    reader.Close();
    // Closing twice is allowed.
    reader.Close();
    EXPECT_EQ(reader.ReadByte(), 0);
    reader.Reset();
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.EndOfFile());
    // The length measured at opening outlives the file handle.
    EXPECT_EQ(reader.GetLength(), 3);
}

} // namespace
