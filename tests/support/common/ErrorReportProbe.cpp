/*
 * Points the global error reporter and the summary path into a temporary folder, then counts
 * reports by searching the written files for their header line. Counts are read from disk on each
 * call, so they include whatever has been written up to then. The previous settings are saved
 * before anything is redirected and put back at the end.
 */
#include "support/common/ErrorReportProbe.h"

#include <sys/stat.h>

#include "platform/PlatformPaths.h"

namespace VexaTest {

namespace {

constexpr const char* kReportHeader = "An error happened!.";

int CountOccurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

ErrorReportProbe::ErrorReportProbe()
    : reportFolder_(temp_.File("reports")),
      summaryPath_(temp_.File("Debug") + "/debug.txt"),
      savedSummaryPath_(VexaCore::Platform::PlatformPaths::SummaryFile()),
      saved_(VexaCore::ErrorReporter::App)
{
    // The initialisers have already saved the old reporter and path, so redirecting can begin. The
    // summary's folder is created before its path is handed out.
    mkdir(temp_.File("Debug").c_str(), 0777);
    VexaCore::Platform::PlatformPaths::SetSummaryFileOverride(summaryPath_.c_str());
    VexaCore::ErrorReporter::App.SetErrorDir(reportFolder_.c_str());
}

ErrorReportProbe::~ErrorReportProbe()
{
    // Both settings go back before the members, temp_ among them, are destroyed.
    VexaCore::ErrorReporter::App = saved_;
    VexaCore::Platform::PlatformPaths::SetSummaryFileOverride(savedSummaryPath_.c_str());
}

int ErrorReportProbe::Count(const std::string& label) const
{
    int count = 0;
    for (const std::string& name : ListFolder(reportFolder_)) {
        // The underscore keeps label "Usb" from matching a name that ends in "MyUsb.txt". Headers
        // are counted, not files, since one file can hold several reports.
        if (EndsWith(name, "_" + label + ".txt"))
            count += CountOccurrences(ReadWholeFile(reportFolder_ + "/" + name), kReportHeader);
    }
    return count;
}

int ErrorReportProbe::Total() const
{
    int count = 0;
    for (const std::string& name : ListFolder(reportFolder_))
        count += CountOccurrences(ReadWholeFile(reportFolder_ + "/" + name), kReportHeader);
    return count;
}

std::string ErrorReportProbe::SummaryText() const
{
    return ReadWholeFile(summaryPath_);
}

} // namespace VexaTest
