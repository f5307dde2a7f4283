/*
 * Turns a failure into a small text file in the error folder and records that file's path in a
 * separate summary file. SetErrorDir has to run first, since reports are dropped until it has
 * switched them on. Both WriteError forms capture the system's last error code and pass it to
 * Write, which builds the file name from local time and label, writes the report, closes it and
 * then appends to the summary. Failures on the way are swallowed, so reporting an error does not
 * raise another.
 */
#include "core/diagnostics/ErrorReporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/PlatformClock.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformText.h"

namespace VexaCore {

// constinit rules out dynamic initialisation, so static initialisers in other files can already
// use this object.
constinit ErrorReporter ErrorReporter::App;

namespace {

// Guards only the shared time-text field; each report forms its path from its own copy.
std::mutex g_timeTextMutex;

struct CloseFile
{
    // unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, CloseFile>;

bool WriteText(FILE* file, const char* text)
{
    size_t length = std::strlen(text);
    // With an item size of 1, fwrite returns a byte count, so a partial write gives false and
    // empty text gives true (0 == 0).
    return std::fwrite(text, 1, length, file) == length;
}

} // namespace

void ErrorReporter::SetErrorDir(const char* folder)
{
    Platform::PlatformText::Format(errorDir_, sizeof errorDir_, "%s", folder == nullptr ? "" : folder);
    reportsOn_ = true;
    Platform::PlatformFiles::CreateFolder(errorDir_);
}

unsigned long ErrorReporter::GetError()
{
    return Platform::PlatformError::LastCode();
}

void ErrorReporter::WriteError(const char* label)
{
    // The error code first: everything after this may change it.
    Write(Platform::PlatformError::LastCode(), label, nullptr);
}

void ErrorReporter::WriteError(const char* label, const std::exception& e)
{
    // Read before what(), a virtual call that may itself change the last error code.
    unsigned long code = Platform::PlatformError::LastCode();
    const char* text = e.what();
    // Null would mean "no exception" to Write, so a missing text becomes "" and the Exception line
    // still appears.
    Write(code, label, text == nullptr ? "" : text);
}

void ErrorReporter::Write(unsigned long code, const char* label, const char* exceptionText)
{
    if (!reportsOn_)
        return;
    // ICameraIO's executors report from inside a catch block, so anything thrown from here would
    // escape to their callers.
    try {
        char timeText[sizeof timeText_];
        Platform::PlatformClock::FormatTime(Platform::PlatformClock::LocalTime(), "%Y%m%d_%I%M%S",
                                            timeText, sizeof timeText);
        {
            std::lock_guard<std::mutex> hold(g_timeTextMutex);
            std::memcpy(timeText_, timeText, sizeof timeText_);
        }

        char path[400];
        Platform::PlatformText::Format(path, sizeof path, "%s/%s_%s.txt", errorDir_, timeText,
                                       label == nullptr ? "" : label);

        {
            // Two reports with the same label in the same second share a path; appending keeps
            // both.
            FileHandle report(Platform::PlatformFiles::OpenForAppend(path));
            if (!report)
                return;   // no report, no trace: the summary would point at nothing
            char line[64];
            Platform::PlatformText::Format(line, sizeof line, "ErrorCode: %lu\r\n", code);
            char systemText[300];
            Platform::PlatformError::Text(code, systemText, sizeof systemText);
            WriteText(report.get(), "An error happened!.\r\n");
            WriteText(report.get(), line);
            WriteText(report.get(), systemText);
            if (exceptionText != nullptr) {
                // Built as a std::string because the exception text has no length limit, unlike
                // the fixed buffers above.
                std::string exceptionLine = std::string("Exception: ") + exceptionText + "\r\n";
                WriteText(report.get(), exceptionLine.c_str());
            }
        }

        std::string summary = Platform::PlatformPaths::SummaryFile();
        std::string summaryFolder = Platform::PlatformFiles::ParentOf(summary);
        // The summary folder is never created: without it the summary is skipped.
        if (!summaryFolder.empty() && Platform::PlatformFiles::IsFolder(summaryFolder.c_str())) {
            if (FileHandle file{Platform::PlatformFiles::OpenForAppend(summary.c_str())}) {
                WriteText(file.get(), "Success!\r\n");
                WriteText(file.get(), path);
                WriteText(file.get(), "\r\n");
            }
        }
    } catch (...) {
        // Reports are best effort; the caller goes on with its default result.
    }
}

} // namespace VexaCore
