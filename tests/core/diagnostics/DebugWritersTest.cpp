/*
 * Checks two raw text writers, one for stdout and one for a file, by reading back the exact bytes
 * they produced. Both take plain text and not a format, cut the text of one call to 199 characters
 * and end a line with CR LF. The file cases also follow one writer through repeated opens: an Open
 * gives up the previous file first, even if the new one then fails.
 */
#include "core/diagnostics/VexaConsoleWriter.h"
#include "core/diagnostics/VexaFileWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/common/StdoutCapture.h"
#include "support/common/TempFolder.h"

using VexaCore::VexaConsoleWriter;
using VexaCore::VexaFileWriter;
using VexaTest::ReadWholeFile;
using VexaTest::StdoutCapture;
using VexaTest::TempFolder;
using VexaTest::WriteWholeFile;

namespace {

// Runs through the alphabet instead of repeating one letter, so text cut at the right length but
// from the wrong place also fails.
const std::string kLong = [] {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}();

TEST(VexaConsoleWriter, CutsTo199AndEndsLinesWithCrLf)
{
    VexaConsoleWriter console;
    StdoutCapture capture;
    console.Write("a1b");
    // Null adds no bytes: the expected text goes straight from a1b to 50%s%n.
    console.Write(nullptr);
    console.WriteLine("50%s%n");
    console.WriteLine(kLong.c_str());
    console.Write(kLong.c_str());
    std::string out = capture.Stop();
    EXPECT_EQ(out, "a1b50%s%n\r\n" + kLong.substr(0, 199) + "\r\n" + kLong.substr(0, 199));
}

TEST(VexaFileWriter, WritesBytesExactlyCutTo199AndFlushesEachWrite)
{
    TempFolder temp;
    std::string path = temp.File("log.txt");
    VexaFileWriter file;
    ASSERT_TRUE(file.Open(path.c_str()));
    file.Write("12:00:00 ");
    file.WriteLine("line\nwith a bare LF");
    EXPECT_EQ(ReadWholeFile(path), "12:00:00 line\nwith a bare LF\r\n");   // flushed, not closed
    file.WriteLine(kLong.c_str());
    file.Write(kLong.c_str());
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "12:00:00 line\nwith a bare LF\r\n" + kLong.substr(0, 199) +
                                       "\r\n" + kLong.substr(0, 199));
}

TEST(VexaFileWriter, OpenReplacesOrAppendsAndReopeningClosesTheFirstFile)
{
    TempFolder temp;
    std::string first = temp.File("first.txt");
    std::string second = temp.File("second.txt");
    ASSERT_TRUE(WriteWholeFile(first, "old"));
    VexaFileWriter file;
    ASSERT_TRUE(file.Open(first.c_str()));
    EXPECT_EQ(ReadWholeFile(first), "");   // replaced
    file.Write("one");
    // Append mode keeps the "one" already in the file, so first.txt ends as onetwo.
    ASSERT_TRUE(file.Open(first.c_str(), std::ios::app));
    file.Write("two");
    ASSERT_TRUE(file.Open(second.c_str()));
    file.Write("three");
    file.Close();
    EXPECT_EQ(ReadWholeFile(first), "onetwo");
    EXPECT_EQ(ReadWholeFile(second), "three");
}

TEST(VexaFileWriter, AFailedOpenReportsFalseAndLeavesTheWriterClosed)
{
    TempFolder temp;
    std::string blocker = temp.File("plain-file");
    ASSERT_TRUE(WriteWholeFile(blocker, "x"));
    std::string good = temp.File("good.txt");
    VexaFileWriter file;
    ASSERT_TRUE(file.Open(good.c_str()));
    // A path below a regular file cannot be opened whatever rights the user has, so this fails
    // even for root.
    EXPECT_FALSE(file.Open((blocker + "/under-a-file.txt").c_str()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(nullptr));
    file.Write("lost");
    file.WriteLine("lost");
    EXPECT_EQ(ReadWholeFile(good), "");   // the first file was closed, and nothing went anywhere
    EXPECT_EQ(temp.Entries(), (std::vector<std::string>{"good.txt", "plain-file"}));

    ASSERT_TRUE(file.Open(good.c_str()));   // a failure does not stick
    file.WriteLine("back");
    EXPECT_EQ(ReadWholeFile(good), "back\r\n");
}

} // namespace
