#pragma once

#include <string>

#include "core/diagnostics/ErrorReporter.h"
#include "support/common/TempFolder.h"

namespace VexaTest {

// Turns the process-wide error reports on into a fresh temporary folder for one test, with the
// summary file beside them, and counts what was written. Restores the reporter and the summary
// path on destruction. One probe at a time.
class ErrorReportProbe
{
public:
    ErrorReportProbe();
    ~ErrorReportProbe();
    ErrorReportProbe(const ErrorReportProbe&) = delete;
    ErrorReportProbe& operator=(const ErrorReportProbe&) = delete;

    // Reports written under this label: the report headers in the files ending "_<label>.txt"
    // (reports of one label within one second share a file).
    int Count(const std::string& label) const;
    // Reports under any label.
    int Total() const;

    const std::string& ReportFolder() const { return reportFolder_; }
    std::string SummaryText() const;

private:
    TempFolder temp_;
    std::string reportFolder_;
    std::string summaryPath_;
    std::string savedSummaryPath_;
    VexaCore::ErrorReporter saved_;
};

} // namespace VexaTest
