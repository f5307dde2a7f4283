#pragma once

#include <atomic>
#include <memory>

#include "VexaExport.h"
#include "core/diagnostics/IVexaDebugEditor.h"
#include "core/diagnostics/VexaConsoleWriter.h"
#include "core/diagnostics/VexaFileWriter.h"
#include "core/events/EventHandler.h"
#include "core/threading/VexaLock.h"

namespace VexaCore {

// The debug log: formats each line once and serves up to four sinks in this order: the console
// (199 characters + "\r\n"), a log file (time "hh:mm:ss " + 199 characters + CR LF), a plain host
// callback and a host callback with a context (each up to 999 characters, no time, no line end).
//
// With every sink off a call costs four atomic reads: no formatting, no lock. Otherwise the log
// lock (recursive, the innermost lock of the system) is held while formatting and serving the
// sinks, so lines never interleave and the callbacks run one at a time on the logging thread. A
// callback that logs re-enters. A callback must not wait for another thread that logs or that
// changes the log's sinks: both need the log lock.
//
// The log owns its line buffer, its file and its change event. Not copyable.
class VEXA_API VexaDebug : public IVexaDebugEditor
{
public:
    using Callback = void (*)(const char* text);
    using ContextCallback = void (*)(void* context, const char* text);

    static constexpr int kLineLength = 1000;
    static constexpr int kFolderLength = 200;
    static constexpr int kOutputFileLength = 400;

    VexaDebug();
    ~VexaDebug();
    VexaDebug(const VexaDebug&) = delete;
    VexaDebug& operator=(const VexaDebug&) = delete;

    void Write(const char* format, ...) const override __attribute__((format(printf, 2, 3)));
    void WriteLine(const char* format, ...) const override __attribute__((format(printf, 2, 3)));

    // Only the first call counts; the folder is cut to 199 characters. Without one, log files go
    // to the root folder ("/Debug_....txt").
    void SetDebugDir(const char* folder);

    // On: opens a new file "<folder>/Debug_<yyyymmdd_hhmmss>.txt" (12-hour clock, local time),
    // creating the folder one level deep and replacing a file of that name. Off: closes it.
    // Fires AllowFileWritingChanged after a change, outside the log lock; no change, no event.
    void SetAllowFileWriting(bool on) override;
    bool AllowFileWriting() const override;
    EventHandler* AllowFileWritingChanged() override;

    void SetAllowImageWriting(bool on) override;
    bool AllowImageWriting() const override;
    void GetOutputFile(char* out) const override;

    void SetAllowConsoleWriting(bool on);
    bool AllowConsoleWriting() const;

    // Null turns a callback off. Once these return, no thread is still inside the previous
    // callback, so a host may free the old context.
    void SetDebugCallback(Callback callback);
    void SetDebugCallbackContext(void* context, ContextCallback callback);

    // Closes the log file; the file flag stays as it is.
    void Shutdown();

private:
    bool AnySinkOn() const;
    void Emit(bool line, const char* format, va_list args) const __attribute__((format(printf, 3, 0)));

    bool folderSet_ = false;
    char folder_[kFolderLength] = {};
    char outputFile_[kOutputFileLength] = {};
    int lineLength_ = kLineLength;
    std::unique_ptr<char[]> line_;
    std::atomic<bool> fileWriting_{false};
    // Logging is const for its callers; the file and the lock change under it.
    mutable VexaFileWriter file_;
    EventHandler fileWritingChanged_;
    std::atomic<bool> consoleWriting_{false};
    VexaConsoleWriter console_;
    std::atomic<bool> imageWriting_{false};
    std::atomic<Callback> callback_{nullptr};
    void* context_ = nullptr;                       // read and written under the log lock
    std::atomic<ContextCallback> contextCallback_{nullptr};
    mutable VexaLock lock_;
    // How deep a callback's own logging has re-entered (under the log lock).
    mutable int depth_ = 0;
};

} // namespace VexaCore
