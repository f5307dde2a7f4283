#pragma once

#include <exception>

#include "VexaExport.h"

namespace VexaCore {

// Writes one small report file for each runtime exception caught at the system's catch-all
// boundaries. Off at load; only the host turns it on, with SetErrorDir. One process-wide
// instance, App, constant-initialised so that code running at load time may use it.
//
// Labels in use: "EventInfo-Fire", "Perform Action", "Perform Task", "Perform Action - Time Out",
// "ExposureControlBase::DownloadExposure", "MemoryMappedFile", "ImageBufferManager::CreateBytes",
// and for the remote link's callback lists "StandardHandlerInfo-Handle" and
// "BytesHandlerInfo-Handle".
class VEXA_API ErrorReporter
{
public:
    constexpr ErrorReporter() = default;
    constexpr ErrorReporter(const ErrorReporter&) = default;
    // Copies all three fields (tests save and restore App this way).
    ErrorReporter& operator=(const ErrorReporter&) = default;

    // Copies folder (at most 399 characters), turns reports on and creates the folder, one
    // level deep; an existing folder is fine and errors are ignored.
    void SetErrorDir(const char* folder);

    // When reports are on, appends to "<folder>/<time>_<label>.txt":
    //   "An error happened!.\r\n", "ErrorCode: <errno>\r\n" and the system text of the code;
    // then appends "Success!\r\n<path>\r\n" to the summary file when its folder exists.
    // Never throws; a failure leaves no trace.
    void WriteError(const char* label);
    // The same, with one more line "Exception: <what()>\r\n".
    void WriteError(const char* label, const std::exception& e);

    // The calling thread's last system error code.
    static unsigned long GetError();

    bool ReportsOn() const { return reportsOn_; }
    const char* ErrorDir() const { return errorDir_; }

    static ErrorReporter App;

private:
    void Write(unsigned long code, const char* label, const char* exceptionText);

    bool reportsOn_ = false;
    char errorDir_[400] = {};
    char timeText_[80] = {};
};

} // namespace VexaCore
