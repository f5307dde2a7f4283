/*
 * Checks the error reports made from errno: their file name, their exact content, the entry in a
 * summary file and the cuts applied to long paths. A reporter writes nothing until SetErrorDir
 * gives it a folder. WriteError then takes the code from errno, so a test sets errno directly
 * before the call, with nothing in between that could change it.
 */
#include "core/diagnostics/ErrorReporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <regex>
#include <stdexcept>
#include <string>

#include "platform/PlatformPaths.h"
#include "support/common/TempFolder.h"

using VexaCore::ErrorReporter;
using VexaCore::Platform::PlatformPaths;
using VexaTest::ListFolder;
using VexaTest::ReadWholeFile;
using VexaTest::TempFolder;

namespace {

// Date, twelve-hour time and label, joined by underscores. Group 1 is the whole time text, group 2
// only the hour and group 3 the label, which is why the label is read from parts[3].
const std::regex kReportName(R"((\d{8}_(0[1-9]|1[0-2])[0-5]\d[0-5]\d)_(.*)\.txt)");

// Points the summary file into a temporary folder and restores the process-wide reporter.
class ErrorReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept as a copy, so TearDown can put App back whatever a test did to it.
        saved_ = ErrorReporter::App;
        summaryFolder_ = temp_.File("Debug");
        summary_ = summaryFolder_ + "/debug.txt";
        PlatformPaths::SetSummaryFileOverride(summary_.c_str());
    }

    void TearDown() override
    {
        ErrorReporter::App = saved_;
        PlatformPaths::SetSummaryFileOverride(nullptr);
    }

    // Left to the tests that want a summary: without this folder the reporter skips the summary
    // and does not create the folder.
    void MakeSummaryFolder() { ASSERT_EQ(mkdir(summaryFolder_.c_str(), 0777), 0); }

    TempFolder temp_;
    std::string summaryFolder_;
    std::string summary_;
    ErrorReporter saved_;
};

TEST_F(ErrorReporterTest, OffAtLoadWritesNothingAnywhere)
{
    MakeSummaryFolder();
    ErrorReporter reporter;
    EXPECT_FALSE(reporter.ReportsOn());
    EXPECT_FALSE(ErrorReporter::App.ReportsOn());
    // A real error code is set, so the empty folders below show that the reporter is off, not that
    // it had nothing to report.
    errno = EIO;
    reporter.WriteError("Perform Action");
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"Debug"});
    EXPECT_EQ(ListFolder(summaryFolder_), std::vector<std::string>{});
}

TEST_F(ErrorReporterTest, ReportHasItsNamePatternExactContentAndSummaryLine)
{
    MakeSummaryFolder();
    ErrorReporter reporter;
    std::string folder = temp_.File("reports");
    reporter.SetErrorDir(folder.c_str());
    EXPECT_TRUE(reporter.ReportsOn());
    // The report folder exists before the first report: SetErrorDir made it.
    EXPECT_EQ(ListFolder(temp_.Path()), (std::vector<std::string>{"Debug", "reports"}));

    errno = ENOENT;
    reporter.WriteError("Perform Action");

    auto files = ListFolder(folder);
    ASSERT_EQ(files.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(files[0], parts, kReportName)) << files[0];
    EXPECT_EQ(parts[3], "Perform Action");

    std::string path = folder + "/" + files[0];
    EXPECT_EQ(ReadWholeFile(path), "An error happened!.\r\nErrorCode: 2\r\nNo such file or directory\r\n");
    EXPECT_EQ(ReadWholeFile(summary_), "Success!\r\n" + path + "\r\n");
}

TEST_F(ErrorReporterTest, SameLabelInOneSecondAppendsAndUnknownCodesHaveNoText)
{
    ErrorReporter reporter;
    std::string folder = temp_.File("reports");
    reporter.SetErrorDir(folder.c_str());
    // No system error has this number, so the report ends after the code line, without a text
    // line.
    errno = 99999;
    reporter.WriteError("EventInfo-Fire");
    // Set again, because the file calls of the first report may have changed errno.
    errno = 99999;
    reporter.WriteError("EventInfo-Fire");
    std::string all;
    // Joined into one text, because the two reports share a file within one second and lie in two
    // files otherwise.
    for (const auto& name : ListFolder(folder))
        all += ReadWholeFile(folder + "/" + name);
    // Two reports, whether or not the second crossed into the next second.
    EXPECT_EQ(all, "An error happened!.\r\nErrorCode: 99999\r\nAn error happened!.\r\nErrorCode: 99999\r\n");
    // No summary folder: the summary is skipped and the folder never created.
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"reports"});
}

TEST_F(ErrorReporterTest, ExceptionFormAddsItsText)
{
    ErrorReporter reporter;
    std::string folder = temp_.File("reports");
    reporter.SetErrorDir(folder.c_str());
    errno = EPERM;
    reporter.WriteError("Perform Task", std::runtime_error("bad frame"));
    auto files = ListFolder(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadWholeFile(folder + "/" + files[0]),
              "An error happened!.\r\nErrorCode: 1\r\nOperation not permitted\r\nException: bad frame\r\n");
}

TEST_F(ErrorReporterTest, LongFolderIsCutAtThreeHundredNinetyNineCharacters)
{
    // A 390-character folder, made of several levels because one name may not exceed 255.
    std::string folder = temp_.Path();
    // A level adds 51 characters, a slash and 50 letters. Stopping at 339 or more leaves at most
    // 51 for the last level: a 20-character start grows to 377 in seven levels and then gets a
    // slash and 12 letters.
    while (folder.size() < 390 - 51)
        folder += "/" + std::string(50, 'd');
    folder += "/" + std::string(390 - folder.size() - 1, 'e');
    ASSERT_EQ(folder.size(), 390u);
    std::string parent = folder.substr(0, folder.find_last_of('/'));
    std::string built = temp_.Path();
    // mkdir makes one level at a time, so the parents are made from the top down. The last level
    // is left to the reporter.
    for (size_t next = built.size() + 1; next <= parent.size();) {
        size_t slash = parent.find('/', next);
        std::string level = parent.substr(0, slash == std::string::npos ? parent.size() : slash);
        mkdir(level.c_str(), 0777);
        if (slash == std::string::npos)
            break;
        next = slash + 1;
    }

    ErrorReporter reporter;
    reporter.SetErrorDir(folder.c_str());
    EXPECT_EQ(std::string(reporter.ErrorDir()), folder);
    errno = EIO;
    reporter.WriteError("ImageBufferManager::CreateBytes");
    // folder + "/" + the first 8 characters of the time text make 399 characters.
    auto files = ListFolder(folder);
    // 390 + 1 + 8 = 399, so only the date is left of the name, with neither label nor extension.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{8})"))) << files[0];
}

TEST_F(ErrorReporterTest, FolderLongerThanItsFieldIsCut)
{
    ErrorReporter reporter;
    std::string tooLong(450, 'x');
    reporter.SetErrorDir(tooLong.c_str());
    EXPECT_EQ(std::string(reporter.ErrorDir()), tooLong.substr(0, 399));
}

TEST_F(ErrorReporterTest, UnopenableFolderLeavesNoTraceAndThrowsNothing)
{
    MakeSummaryFolder();
    std::string blocker = temp_.File("plain-file");
    ASSERT_TRUE(VexaTest::WriteWholeFile(blocker, "x"));
    ErrorReporter reporter;
    std::string folder = blocker + "/reports";   // its parent is a regular file
    reporter.SetErrorDir(folder.c_str());
    errno = EIO;
    EXPECT_NO_THROW(reporter.WriteError("MemoryMappedFile"));
    EXPECT_EQ(temp_.Entries(), (std::vector<std::string>{"Debug", "plain-file"}));
    EXPECT_EQ(ReadWholeFile(blocker), "x");
    // The summary folder exists here, so its emptiness shows that a failed report adds no success
    // entry either.
    EXPECT_EQ(ListFolder(summaryFolder_), std::vector<std::string>{});
}

TEST_F(ErrorReporterTest, AppCopiesAllItsFields)
{
    ErrorReporter reporter;
    reporter.SetErrorDir(temp_.File("r").c_str());
    // Starts switched off, so ReportsOn can only become true through the assignment.
    ErrorReporter copy;
    copy = reporter;
    EXPECT_TRUE(copy.ReportsOn());
    EXPECT_STREQ(copy.ErrorDir(), reporter.ErrorDir());
    errno = 0;
    EXPECT_EQ(ErrorReporter::GetError(), 0u);
    errno = ETIMEDOUT;
    EXPECT_EQ(ErrorReporter::GetError(), static_cast<unsigned long>(ETIMEDOUT));
}

} // namespace
